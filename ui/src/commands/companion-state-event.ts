import { listenWhile, type Unlisten } from "../shell/bridge";
import { checkSnapshot, type CompanionState } from "../state/snapshot-schema";

export const COMPANION_STATE_EVENT = "companion-state";

// Snapshots that fail their check never reach the handler.
export function listenCompanionState(
  handler: (state: CompanionState) => void,
  isActive: () => boolean,
): Promise<Unlisten | undefined> {
  return listenWhile(
    COMPANION_STATE_EVENT,
    (payload) => {
      const snapshot = checkSnapshot(payload);
      if (snapshot) handler(snapshot);
    },
    isActive,
  );
}
