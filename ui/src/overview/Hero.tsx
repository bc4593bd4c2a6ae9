import { ArrowRight, SlidersHorizontal } from "lucide-react";
import { useState } from "react";
import type { LiveStats } from "../state/snapshot-schema";
import { heroArtAddress, heroCopy } from "./overview-logic";

interface Props {
  assetVersion: string;
  preview: boolean;
  stats: LiveStats | null;
  onCustomize: () => void;
}

// Keyed by its address, so a new asset version starts again with an image that may load.
function HeroArt({ src }: { src: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) return null;
  return <img className="hero-art" src={src} alt="" onError={() => setFailed(true)} />;
}

export function Hero({ assetVersion, preview, stats, onCustomize }: Props) {
  const art = heroArtAddress(assetVersion);
  const copy = heroCopy(preview, stats);
  return (
    <section className="hero">
      {art && <HeroArt key={art} src={art} />}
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
