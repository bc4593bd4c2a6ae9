import { ArrowRight, SlidersHorizontal } from "lucide-react";
import { RemoteImage } from "../images/RemoteImage";
import type { LiveStats } from "../state/snapshot-schema";
import { heroArtAddress, heroCopy } from "./overview-logic";

interface Props {
  assetVersion: string;
  preview: boolean;
  stats: LiveStats | null;
  onCustomize: () => void;
}

export function Hero({ assetVersion, preview, stats, onCustomize }: Props) {
  const art = heroArtAddress(assetVersion);
  const copy = heroCopy(preview, stats);
  return (
    <section className="hero">
      {art && <RemoteImage className="hero-art" src={art} alt="" />}
      <div className="hero-shade" aria-hidden />
      <div className="hero-content">
        <p className="eyebrow">{copy.eyebrow}</p>
        <h1>
          <span className="hero-line">{copy.lines[0]}</span>
          <span className={`hero-line${copy.tinted ? " is-tinted" : ""}`}>{copy.lines[1]}</span>
        </h1>
        <p className="hero-detail">{copy.detail}</p>
        <button type="button" className="primary hero-action" onClick={onCustomize}>
          <SlidersHorizontal size={14} aria-hidden /> Customize overlay <ArrowRight size={14} aria-hidden />
        </button>
      </div>
    </section>
  );
}
