import { useCallback, useRef } from "react";
import { savePreferences } from "../commands/set-preferences";
import type { ReferencePack } from "../reference/pack-schema";
import { resolveReference } from "../reference/resolve-reference";
import type { PreferencesPatch } from "./preferences-schema";
import type { CompanionState } from "./snapshot-schema";
import type { GuardedRun } from "./use-companion-state";

const REFERENCE_KEYS = ["championId", "queueId", "position"] as const;

export interface PreferenceRequest {
  patch: PreferencesPatch;
  pin: boolean | undefined;
}

// Picking a champion, mode or role stores all three as shown and pins the reference; turning
// following on or off unpins it; anything else leaves the pin alone.
export function preferenceRequest(change: PreferencesPatch, pack: ReferencePack, state: CompanionState): PreferenceRequest {
  const touches = REFERENCE_KEYS.some((key) => key in change);
  let base: PreferencesPatch = {};
  if (touches) {
    const shown = resolveReference(pack, state).preferences;
    base = {
      championId: shown.championId === 0 ? state.preferences.championId : shown.championId,
      queueId: shown.queueId,
      position: shown.position,
    };
  }
  const pin = touches ? true : "followChampion" in change ? false : undefined;
  return { patch: { ...base, ...change }, pin };
}

export function applyPreferenceChange(
  change: PreferencesPatch,
  pack: ReferencePack,
  state: CompanionState,
  run: GuardedRun,
): Promise<void> {
  const { patch, pin } = preferenceRequest(change, pack, state);
  return run(() => savePreferences(patch, pin));
}

// A stable callback that always works on the latest state and pack.
export function useApplyPreferenceChange(
  state: CompanionState,
  pack: ReferencePack,
  run: GuardedRun,
): (change: PreferencesPatch) => Promise<void> {
  const latest = useRef({ state, pack, run });
  latest.current = { state, pack, run };
  return useCallback((change) => {
    const { state: s, pack: p, run: r } = latest.current;
    return applyPreferenceChange(change, p, s, r);
  }, []);
}
