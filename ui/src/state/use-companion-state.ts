import { useCallback, useEffect, useState } from "react";
import { listenCompanionState } from "../commands/companion-state-event";
import { getState } from "../commands/get-state";
import { browserPreview } from "../preview/browser-preview";
import { insideShell, type Unlisten } from "../shell/bridge";
import { initialState, type CompanionState } from "./snapshot-schema";

export const CONNECTION_ERROR = "The companion connection could not start. Restart the app to reconnect.";
export const SAVE_ERROR = "That change could not be saved. Please try again.";

export type GuardedRun = (action: () => Promise<unknown>) => Promise<void>;

export interface CompanionStateHook {
  state: CompanionState;
  error: string | undefined;
  run: GuardedRun;
}

// Keeps a snapshot unless it is older than the held one; equal revisions replace. Members equal
// to the held ones keep the held objects, so the memoised views of them are not drawn again.
export function newerSnapshot(held: CompanionState, incoming: CompanionState): CompanionState {
  if (incoming.revision < held.revision) return held;
  return {
    ...incoming,
    preferences: sameOrIncoming(held.preferences, incoming.preferences),
    live: sameOrIncoming(held.live, incoming.live),
    client: sameOrIncoming(held.client, incoming.client),
    augmentChoices: sameOrIncoming(held.augmentChoices, incoming.augmentChoices),
  };
}

// Both come from the same writer and the same check, so equal values have equal texts.
function sameOrIncoming<T>(held: T, incoming: T): T {
  return JSON.stringify(held) === JSON.stringify(incoming) ? held : incoming;
}

export function useCompanionState(): CompanionStateHook {
  const [state, setState] = useState<CompanionState>(() => (insideShell() ? initialState() : browserPreview().current()));
  const [error, setError] = useState<string | undefined>(undefined);

  useEffect(() => {
    let active = true;
    const isActive = () => active;
    // The comparison runs inside the updater, against the state held at that moment, so the
    // order in which the event and the get_state answer arrive does not matter.
    const accept = (snapshot: CompanionState) => {
      if (active) setState((held) => newerSnapshot(held, snapshot));
    };

    if (!insideShell()) {
      const unsubscribe = browserPreview().subscribe(accept);
      return () => {
        active = false;
        unsubscribe();
      };
    }

    let unlisten: Unlisten | undefined;
    void (async () => {
      try {
        unlisten = await listenCompanionState(accept, isActive);
        if (!unlisten) return;
        accept(await getState());
      } catch {
        if (active) setError(CONNECTION_ERROR);
      }
    })();
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  const run = useCallback<GuardedRun>(async (action) => {
    setError(undefined);
    try {
      await action();
    } catch {
      setError(SAVE_ERROR);
    }
  }, []);

  return { state, error, run };
}
