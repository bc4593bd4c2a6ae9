import type { CompanionState } from "../state/snapshot-schema";

const GAME_PHASES = new Set(["ChampSelect", "GameStart", "InProgress", "Reconnect"]);

// The core refuses to install then anyway; this only keeps the button out of reach.
export function inGame(state: CompanionState): boolean {
  return state.connection === "live" || GAME_PHASES.has(state.client.phase);
}
