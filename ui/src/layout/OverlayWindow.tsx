import type { ReferencePack } from "../reference/pack-schema";
import type { CompanionState } from "../state/snapshot-schema";

// The overlay card's inputs: the card itself takes its place above the error line.
export interface OverlayWindowProps {
  error: string | undefined;
  state: CompanionState;
  pack: ReferencePack;
  loading: boolean;
  onError: (reason: unknown) => void;
}

export function OverlayWindow({ error }: OverlayWindowProps) {
  return (
    <div className="overlay-window">
      {error && (
        <p className="overlay-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
