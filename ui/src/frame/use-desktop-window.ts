import { useCallback, useEffect, useState } from "react";
import { insideShell, type Unlisten } from "../shell/bridge";
import { currentWindow } from "../shell/current-window";

export const WINDOW_CONTROL_ERROR = "Window control unavailable. Try again.";

export interface DesktopWindow {
  inside: boolean;
  maximized: boolean;
  focused: boolean;
  controlError: boolean;
  setControlError: (failed: boolean) => void;
  minimize: () => Promise<void>;
  toggleMaximize: () => Promise<void>;
  close: () => Promise<void>;
  startDragging: () => Promise<void>;
}

// The custom frame's view of the current window: its maximised and focused flags, kept in step
// with the shell's notifications, and the window actions, each clearing the error flag first.
export function useDesktopWindow(): DesktopWindow {
  const [inside] = useState(insideShell);
  const [maximized, setMaximized] = useState(false);
  const [focused, setFocused] = useState(true);
  const [controlError, setControlError] = useState(false);

  useEffect(() => {
    if (!inside) return;
    let active = true;
    const releases: Unlisten[] = [];
    const readBoth = async () => {
      const [isMaximized, isFocused] = await Promise.all([currentWindow.isMaximized(), currentWindow.isFocused()]);
      if (!active) return;
      setMaximized(isMaximized);
      setFocused(isFocused);
    };
    const hold = (release: Unlisten) => {
      if (active) releases.push(release);
      else release();
    };
    void (async () => {
      try {
        await Promise.all([
          currentWindow
            .onResized(() => {
              if (!active) return;
              readBoth().catch(() => active && setControlError(true));
            })
            .then(hold),
          currentWindow
            .onFocusChanged((isFocused) => {
              if (active) setFocused(isFocused);
            })
            .then(hold),
        ]);
        if (active) await readBoth();
      } catch {
        if (active) setControlError(true);
      }
    })();
    return () => {
      active = false;
      for (const release of releases) release();
    };
  }, [inside]);

  const act = useCallback(
    async (operation: () => Promise<void>) => {
      if (!inside) return;
      setControlError(false);
      try {
        await operation();
      } catch {
        setControlError(true);
      }
    },
    [inside],
  );

  const minimize = useCallback(() => act(currentWindow.minimize), [act]);
  const close = useCallback(() => act(currentWindow.close), [act]);
  const startDragging = useCallback(() => act(currentWindow.startDragging), [act]);
  const toggleMaximize = useCallback(
    () =>
      act(async () => {
        await currentWindow.toggleMaximize();
        setMaximized(await currentWindow.isMaximized());
      }),
    [act],
  );

  return { inside, maximized, focused, controlError, setControlError, minimize, toggleMaximize, close, startDragging };
}
