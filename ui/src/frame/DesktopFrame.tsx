import { useCallback, type MouseEvent, type ReactNode } from "react";
import { Copy, Minus, Square, X } from "lucide-react";
import { CloseDialog } from "./CloseDialog";
import { useCloseDialog } from "./use-close-dialog";
import { useDesktopWindow, WINDOW_CONTROL_ERROR } from "./use-desktop-window";

export function DesktopFrame({ children }: { children: ReactNode }) {
  const win = useDesktopWindow();
  const { setControlError } = win;
  const onSubscribeFailed = useCallback(() => setControlError(true), [setControlError]);
  const dialog = useCloseDialog(win.inside, onSubscribeFailed);

  // The first press of a double click has already started a drag; the second toggles maximise.
  const onDragPress = (event: MouseEvent) => {
    if (event.button !== 0) return;
    if (event.detail === 2) void win.toggleMaximize();
    else void win.startDragging();
  };

  return (
    <div className={`desktop-frame${win.focused ? "" : " is-unfocused"}`}>
      <header className="titlebar" aria-label="Window title bar">
        <div className="titlebar-drag" onMouseDown={onDragPress}>
          <img src="/brand.svg" alt="" width={17} height={17} />
          <span className="titlebar-title">
            Corvantis <span className="titlebar-product">Companion</span>
          </span>
        </div>
        {win.controlError && (
          <p className="titlebar-error" role="alert">
            {WINDOW_CONTROL_ERROR}
          </p>
        )}
        <div className="window-controls" aria-label="Window controls">
          <button type="button" aria-label="Minimize window" disabled={!win.inside} onClick={() => void win.minimize()}>
            <Minus size={14} aria-hidden />
          </button>
          <button
            type="button"
            aria-label={win.maximized ? "Restore window" : "Maximize window"}
            disabled={!win.inside}
            onClick={() => void win.toggleMaximize()}
          >
            {win.maximized ? <Copy size={12} aria-hidden /> : <Square size={12} aria-hidden />}
          </button>
          <button
            type="button"
            className="window-close"
            aria-label="Close companion"
            disabled={!win.inside}
            onClick={() => void win.close()}
          >
            <X size={15} aria-hidden />
          </button>
        </div>
      </header>
      <div className="frame-content">{children}</div>
      {win.inside && <CloseDialog dialog={dialog} />}
    </div>
  );
}
