import { ArrowRight, SlidersHorizontal } from "lucide-react";
import type { ReactNode } from "react";
import { OverlayStage } from "./OverlayStage";

interface Props {
  preview: boolean;
  onCustomize: () => void;
  // The embedded overlay card; the stage stays empty until it exists.
  card?: ReactNode;
}

export function PreviewPanel({ preview, onCustomize, card }: Props) {
  return (
    <section className="panel preview-panel" aria-label="Made for your screen">
      <header className="panel-heading">
        <div>
          <p className="eyebrow">AT A GLANCE</p>
          <h2>Made for your screen</h2>
        </div>
        <button type="button" className="icon-button" aria-label="Customize overlay" onClick={onCustomize}>
          <SlidersHorizontal size={15} aria-hidden />
        </button>
      </header>
      <OverlayStage>{card}</OverlayStage>
      <footer className="preview-footer">
        <span className="preview-footer-state">
          <span className="preview-dot" aria-hidden />
          {preview ? "Preview · sample stats" : "Your current overlay layout"}
        </span>
        <button type="button" className="text-button" onClick={onCustomize}>
          Customize <ArrowRight size={13} aria-hidden />
        </button>
      </footer>
    </section>
  );
}
