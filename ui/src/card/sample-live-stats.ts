import type { CompanionState, LiveStats } from "../state/snapshot-schema";

export const SampleLiveStats: Readonly<LiveStats> = {
  riotId: "You#DEMO",
  championName: "Jinx",
  championKey: "Jinx",
  position: "BOTTOM",
  mapNumber: 11,
  level: 11,
  kills: 6,
  deaths: 2,
  assists: 8,
  cs: 146,
  gold: 1240,
  vision: 14,
  gameTime: 1096,
  gameMode: "CLASSIC",
  health: 1380,
  maxHealth: 1620,
};

// The stats the views show: the sample while previewing, else the match's own (or none).
export function statsSource(state: Pick<CompanionState, "preview" | "live">): LiveStats | null {
  return state.preview ? SampleLiveStats : state.live;
}
