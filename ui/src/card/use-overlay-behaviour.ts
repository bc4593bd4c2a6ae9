import { useCallback, useEffect, useRef, useState, type PointerEvent, type RefObject } from "react";
import { listenOverlayHover } from "../commands/overlay-hover-event";
import { setOverlayRegions, type Rect } from "../commands/set-overlay-regions";
import { insideShell } from "../shell/bridge";
import { currentWindow } from "../shell/current-window";

export interface OverlayBehaviour {
  hovered: boolean;
  cardRef: RefObject<HTMLElement | null>;
  lockRef: RefObject<HTMLButtonElement | null>;
  onHeaderPointerDown: (event: PointerEvent<HTMLElement>) => void;
}

interface Inputs {
  active: boolean;
  editing: boolean;
  scale: number;
  onError: (reason: unknown) => void;
}

function drawnBox(element: Element): Rect {
  const box = element.getBoundingClientRect();
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}

// The overlay window's card: the core's hover flag, the card's and lock button's drawn boxes
// reported to the core, and the window drag from the header. Inactive (embedded or outside the
// shell) it does none of these.
export function useOverlayBehaviour({ active: wanted, editing, scale, onError }: Inputs): OverlayBehaviour {
  const [inside] = useState(insideShell);
  const active = wanted && inside;
  const [hovered, setHovered] = useState(false);
  const cardRef = useRef<HTMLElement | null>(null);
  const lockRef = useRef<HTMLButtonElement | null>(null);
  const errorRef = useRef(onError);
  errorRef.current = onError;

  useEffect(() => {
    if (!active) return;
    let current = true;
    let release: (() => void) | undefined;
    listenOverlayHover(setHovered, () => current)
      .then((unlisten) => {
        release = unlisten;
      })
      .catch((reason: unknown) => current && errorRef.current(reason));
    return () => {
      current = false;
      release?.();
    };
  }, [active]);

  const report = useCallback(() => {
    const card = cardRef.current;
    const lock = lockRef.current;
    if (!card || !lock) return;
    setOverlayRegions({ panel: drawnBox(card), lock: drawnBox(lock) }).catch((reason: unknown) =>
      errorRef.current(reason),
    );
  }, []);

  // Runs after mount and again whenever the scale or the edit mode changes.
  useEffect(() => {
    if (active) report();
  }, [active, report, scale, editing]);

  useEffect(() => {
    const card = cardRef.current;
    if (!active || !card || typeof ResizeObserver === "undefined") return;
    // The first notice counts too: a hidden view sends none, so a card that grew before the
    // overlay was first shown is only seen by the notice that follows showing it.
    let reported: { width: number; height: number } | undefined;
    const observer = new ResizeObserver(([entry]) => {
      if (!entry) return;
      const { width, height } = entry.contentRect;
      if (reported && reported.width === width && reported.height === height) return;
      reported = { width, height };
      report();
    });
    observer.observe(card);
    return () => observer.disconnect();
  }, [active, report]);

  const onHeaderPointerDown = useCallback(
    (event: PointerEvent<HTMLElement>) => {
      if (!active || !editing || event.button !== 0) return;
      if (event.target instanceof Element && event.target.closest("button")) return;
      currentWindow.startDragging().catch((reason: unknown) => errorRef.current(reason));
    },
    [active, editing],
  );

  return { hovered: active && hovered, cardRef, lockRef, onHeaderPointerDown };
}
