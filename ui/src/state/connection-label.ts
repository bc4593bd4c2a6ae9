import type { CompanionState } from "./snapshot-schema";

export function connectionLabel(state: Pick<CompanionState, "connection" | "client">): string {
  if (state.connection === "live") return "Match connected";
  if (state.client.phase === "ChampSelect") return "Champion select";
  if (state.client.connected) return "League connected";
  return "Waiting for League";
}

export function connectionIsActive(state: Pick<CompanionState, "connection" | "client">): boolean {
  return state.connection === "live" || state.client.connected;
}
