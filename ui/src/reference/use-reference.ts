import { useCallback, useEffect, useMemo, useState } from "react";
import { cacheReference } from "../commands/cache-reference";
import { cachedReference } from "../commands/cached-reference";
import { refreshReference } from "../commands/refresh-reference";
import { fetchPreviewReference } from "../preview/preview-reference";
import { insideShell } from "../shell/bridge";
import type { CompanionState } from "../state/snapshot-schema";
import { checkReferencePack, MISMATCHED_CHAMPION, ReferencePackRefused, type ReferencePack } from "./pack-schema";
import { resolveReference } from "./resolve-reference";

export const REFRESH_INTERVAL_MS = 900_000;

export interface ReferenceHook {
  pack: ReferencePack | undefined;
  championId: number;
  error: boolean;
  updating: boolean;
  retry: () => void;
  loading: boolean;
}

export function wantedChampion(held: ReferencePack | undefined, state: CompanionState): number {
  let wanted: number | undefined;
  if (held) {
    wanted = resolveReference(held, state).champion?.id;
  } else if (state.preferences.followChampion && !state.referencePinned && !state.preview) {
    wanted = state.client.selection?.championId;
  }
  return wanted ? wanted : state.preferences.championId;
}

// What the state asks the wanted champion for: the inputs of resolveReference's choice of champion.
function championAsk(state: CompanionState): string {
  const live = state.preview ? null : state.live;
  const selection = state.client.phase === "ChampSelect" && !state.preview ? state.client.selection : null;
  return JSON.stringify([
    state.preferences.followChampion,
    state.referencePinned,
    state.preview,
    state.preferences.championId,
    selection?.championId ?? null,
    live ? [live.championKey, live.championName] : null,
  ]);
}

interface Wanted {
  championId: number;
  ask: string;
}

// A pack that does not list its own champion hands the choice back to the stored champion, whose
// pack names that champion again, and so on without end. So once the pack of the wanted champion
// is held, that champion stays wanted while the state asks the same, and the view says that the
// pack does not have it.
export function nextWanted(held: ReferencePack | undefined, state: CompanionState, previous: Wanted | undefined): Wanted {
  const ask = championAsk(state);
  if (
    held &&
    previous &&
    previous.ask === ask &&
    held.championId === previous.championId &&
    resolveReference(held, state).champion === undefined
  ) {
    return previous;
  }
  return { championId: wantedChampion(held, state), ask };
}

// The checked (trimmed) pack, or a failure when it breaks a rule or names another champion.
function checkPack(data: unknown, championId: number): ReferencePack {
  const pack = checkReferencePack(data);
  if (pack.championId !== championId) throw new ReferencePackRefused([MISMATCHED_CHAMPION]);
  return pack;
}

export function useReference(state: CompanionState): ReferenceHook {
  const [held, setHeld] = useState<ReferencePack | undefined>(undefined);
  const [failed, setFailed] = useState<number | undefined>(undefined);
  const [retries, setRetries] = useState(0);
  const [updating, setUpdating] = useState(false);
  const [inside] = useState(insideShell);
  const [wanted, setWanted] = useState<Wanted | undefined>(undefined);
  const next = nextWanted(held, state, wanted);
  if (next !== wanted && (next.championId !== wanted?.championId || next.ask !== wanted.ask)) setWanted(next);
  const championId = next.championId;
  // One per run of loading, so a run for the same champion again is a new one.
  const run = useMemo(() => ({ championId, retries }), [championId, retries]);
  const [finished, setFinished] = useState<typeof run | undefined>(undefined);

  useEffect(() => {
    const { championId } = run;
    let current = true;
    let usableCache = false;
    let request: AbortController | undefined;

    const accept = (data: unknown) => {
      const pack = checkPack(data, championId);
      if (current) {
        setHeld(pack);
        setFailed(undefined);
      }
      return pack;
    };

    const refresh = async () => {
      if (!current) return;
      setUpdating(true);
      try {
        if (inside) {
          const answer = await refreshReference(championId, usableCache);
          if (answer === null) throw new Error("No reference available");
          // A run cancelled meanwhile still hands its checked copy to the cache; only the
          // view ignores it.
          const pack = accept(answer.data);
          await cacheReference(championId, { ...answer, data: pack }).catch(() => undefined);
        } else {
          request?.abort();
          request = new AbortController();
          accept(await fetchPreviewReference(championId, request.signal));
        }
      } catch {
        if (current) setFailed(championId);
      } finally {
        if (current) {
          setUpdating(false);
          setFinished(run);
        }
      }
    };

    const timer = setInterval(() => void refresh(), REFRESH_INTERVAL_MS);
    void (async () => {
      if (inside) {
        try {
          const cached = await cachedReference(championId);
          if (cached && current) {
            accept(cached.data);
            usableCache = true;
          }
        } catch {
          // A missing or refused cached copy only means the refresh goes without it.
        }
      }
      await refresh();
    })();

    return () => {
      current = false;
      clearInterval(timer);
      request?.abort();
    };
  }, [run, inside]);

  const retry = useCallback(() => setRetries((n) => n + 1), []);

  return {
    pack: held,
    championId,
    // Not while a load runs: the retry's cached read comes before its refresh sets updating.
    error: failed === championId && finished === run && !updating,
    updating,
    retry,
    loading: !held || held.championId !== championId,
  };
}
