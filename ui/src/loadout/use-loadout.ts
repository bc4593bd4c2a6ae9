import { useEffect, useRef, useState } from "react";
import { importLoadout } from "../commands/import-loadout";
import { prepareLoadout } from "../commands/prepare-loadout";
import { refreshReference } from "../commands/refresh-reference";
import { checkReferencePack, ReferencePackRefused } from "../reference/pack-schema";
import { insideShell } from "../shell/bridge";
import type { CompanionState } from "../state/snapshot-schema";
import { chooseLoadout } from "./choose-loadout";

export const LOADOUT_DELAY_MS = 300;
export const WAITING_FOR_SESSION = "Waiting for League to identify this selection.";
export const PREPARING = "Preparing your loadout…";
export const REFERENCES_UNAVAILABLE = "Build references are unavailable. Your loadout is unchanged.";
export const NO_LOADOUT = "No complete loadout for this champion and role yet.";
export const LOADOUT_FAILED = "Could not prepare your loadout.";

// A failure whose own message is the status to show.
class LoadoutFailure extends Error {}

export function loadoutFailureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof LoadoutFailure || reason instanceof ReferencePackRefused) return reason.message;
  return LOADOUT_FAILED;
}

function loadoutInputs(state: CompanionState) {
  const selection = state.client.selection;
  return {
    inChampSelect: state.client.phase === "ChampSelect",
    champion: selection?.selected ? selection.championId : 0,
    session: selection?.sessionId ?? 0,
    position: selection?.position ?? "",
    queue: state.client.queueId,
    gameMode: state.client.gameMode,
    mapId: state.client.mapId,
    autoRunes: state.preferences.autoRunes,
    autoSpells: state.preferences.autoSpells,
  };
}

// Imports the recommended runes and spells once per champion-select session and picked
// champion, a short while after the selection settles; gives the status to show.
export function useLoadout(state: CompanionState, enabled: boolean): string {
  const [inside] = useState(insideShell);
  const [status, setStatus] = useState("");
  const lastImported = useRef("");
  const inputs = loadoutInputs(state);
  const { inChampSelect, champion, session, position, queue, gameMode, mapId, autoRunes, autoSpells } = inputs;

  useEffect(() => {
    setStatus("");
    if (!enabled || !inside || !inChampSelect || !champion || !session || !(autoRunes || autoSpells)) return;
    const key = `${session}:${champion}`;
    if (lastImported.current === key) return;
    let current = true;

    const attempt = async () => {
      setStatus(PREPARING);
      try {
        await prepareLoadout(session, champion);
        if (!current) return;
        const answer = await refreshReference(champion, false);
        if (!current) return;
        if (answer === null) throw new LoadoutFailure(REFERENCES_UNAVAILABLE);
        const pack = checkReferencePack(answer.data);
        const loadout = chooseLoadout(pack, { champion, queue, position, gameMode, mapId });
        if (!loadout) {
          setStatus(NO_LOADOUT);
          return;
        }
        // Recorded before sending: a failed import is not retried for the same selection.
        lastImported.current = key;
        const text = await importLoadout({
          sessionId: session,
          championId: champion,
          runes: autoRunes ? loadout.runes : null,
          spells: autoSpells ? loadout.spells : null,
        });
        if (current) setStatus(text);
      } catch (reason) {
        if (current) setStatus(loadoutFailureText(reason));
      }
    };

    const timer = setTimeout(() => void attempt(), LOADOUT_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [enabled, inside, inChampSelect, champion, session, position, queue, gameMode, mapId, autoRunes, autoSpells]);

  if (!enabled || !inChampSelect || !(autoRunes || autoSpells)) return "";
  if (champion !== 0 && session === 0) return WAITING_FOR_SESSION;
  return status;
}
