import type { ReactNode } from "react";

// The backdrop the embedded overlay card sits on, centred over a faint grid.
export function OverlayStage({ children }: { children?: ReactNode }) {
  return (
    <div className="overlay-stage">
      <div className="stage-grid" aria-hidden />
      {children}
    </div>
  );
}
