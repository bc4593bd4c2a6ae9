import { useEffect, useState } from "react";
import { createPortal } from "react-dom";

export const TOOLTIP_DELAY_MS = 450;
const EDGE_MARGIN = 140;
const BELOW_WHEN_TOP_ABOVE = 55;
const GAP = 8;

interface Shown {
  text: string;
  x: number;
  y: number;
  below: boolean;
}

export function tooltipPlacement(rect: Pick<DOMRect, "left" | "width" | "top" | "bottom">, windowWidth: number) {
  const centre = rect.left + rect.width / 2;
  // Math.max last: a window narrower than twice the margin still keeps the left margin.
  const x = Math.max(EDGE_MARGIN, Math.min(centre, windowWidth - EDGE_MARGIN));
  const below = rect.top < BELOW_WHEN_TOP_ABOVE;
  return { x, y: below ? rect.bottom + GAP : rect.top - GAP, below };
}

export function TooltipLayer() {
  const [shown, setShown] = useState<Shown | undefined>(undefined);

  useEffect(() => {
    let tracked: Element | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const hide = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
      tracked = undefined;
      setShown(undefined);
    };

    const onPointerOver = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target.closest("[data-tooltip]") : null;
      const element = target ?? undefined;
      if (element === tracked) return;
      hide();
      if (!element) return;
      tracked = element;
      timer = setTimeout(() => {
        timer = undefined;
        const text = element.getAttribute("data-tooltip");
        if (!text) return;
        setShown({ text, ...tooltipPlacement(element.getBoundingClientRect(), window.innerWidth) });
      }, TOOLTIP_DELAY_MS);
    };
    const onPointerOut = (event: PointerEvent) => {
      if (event.relatedTarget === null) hide();
    };

    document.addEventListener("pointerover", onPointerOver);
    document.addEventListener("pointerdown", hide);
    document.addEventListener("pointerout", onPointerOut);
    window.addEventListener("scroll", hide, true);
    window.addEventListener("blur", hide);
    return () => {
      hide();
      document.removeEventListener("pointerover", onPointerOver);
      document.removeEventListener("pointerdown", hide);
      document.removeEventListener("pointerout", onPointerOut);
      window.removeEventListener("scroll", hide, true);
      window.removeEventListener("blur", hide);
    };
  }, []);

  if (!shown) return null;
  return createPortal(
    <div
      className="app-tooltip"
      role="tooltip"
      data-placement={shown.below ? "below" : "above"}
      style={{
        left: shown.x,
        top: shown.y,
        transform: shown.below ? "translate(-50%, 0)" : "translate(-50%, -100%)",
      }}
    >
      {shown.text}
    </div>,
    document.body,
  );
}
