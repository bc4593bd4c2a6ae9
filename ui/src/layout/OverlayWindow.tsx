import { OverlayCard } from "../card/OverlayCard";
import type { ReferencePack } from "../reference/pack-schema";
import type { CompanionState } from "../state/snapshot-schema";

export interface OverlayWindowProps {
  error: string | undefined;
  state: CompanionState;
  pack: ReferencePack;
  loading: boolean;
  failed: boolean;
  onError: (reason: unknown) => void;
}

export function OverlayWindow({ error, state, pack, loading, failed, onError }: OverlayWindowProps) {
  return (
    <div className="overlay-window">
      <OverlayCard state={state} pack={pack} embedded={false} loading={loading} failed={failed} onError={onError} />
      {error && (
        <p className="overlay-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
