import { Layers, RotateCw, WifiOff } from "lucide-react";
import type { ReactNode } from "react";
import type { ReferenceBuild } from "../reference/pack-schema";
import { BuildReference } from "./BuildReference";

interface Props {
  loading: boolean;
  failed: boolean;
  onRetry: () => void;
  queueId: number;
  build: ReferenceBuild | undefined;
  // The Mayhem mode's augment comparison; nothing until it exists.
  mayhem?: ReactNode;
}

// The bars shimmer only while a load runs: after a failed one they rest, so a page left open
// offline does not repaint forever.
export function ReferenceSkeleton({ bars, resting = false }: { bars: number; resting?: boolean }) {
  return (
    <div
      className={resting ? "reference-skeleton is-resting" : "reference-skeleton"}
      role="status"
      aria-label="Loading build reference"
    >
      {Array.from({ length: bars }, (_, i) => (
        <span key={i} className="skeleton-bar" />
      ))}
    </div>
  );
}

export function ReferenceBody({ loading, failed, onRetry, queueId, build, mayhem }: Props) {
  if (loading && failed) {
    return (
      <div className="reference-unavailable" role="status">
        <WifiOff size={20} aria-hidden />
        <p className="unavailable-title">Build references unavailable</p>
        <p className="unavailable-text">We couldn’t reach Corvantis. Check your connection and try again.</p>
        <button type="button" className="secondary" onClick={onRetry}>
          <RotateCw size={13} aria-hidden /> Try again
        </button>
      </div>
    );
  }
  if (loading) return <ReferenceSkeleton bars={3} />;
  if (queueId === 2400) return <>{mayhem}</>;
  if (build) return <BuildReference build={build} />;
  return (
    <div className="empty-build">
      <Layers size={20} aria-hidden />
      <p className="empty-build-title">Still gathering this build</p>
      <p className="empty-build-text">Try another role or champion while more games are collected.</p>
    </div>
  );
}
