import type { ResolvedReference } from "../reference/resolve-reference";
import type { CompanionState, LiveStats } from "../state/snapshot-schema";
import { formatClock } from "./format";
import { roleLabel } from "./role-labels";

export const NO_BUILD_MESSAGE = "No collected build for this selection yet.";
export const PANELS_HIDDEN_MESSAGE = "Panels are hidden. Turn them on in Settings.";
export const SKILLS_SHOWN = 9;

// The footer's pill: the sample, the match clock, champion select, or standby, first match wins.
export function footerStatus(state: Pick<CompanionState, "preview" | "live" | "client">): string {
  if (state.preview) return "Sample stats";
  if (state.live) return formatClock(state.live.gameTime);
  if (state.client.phase === "ChampSelect") return "Champion select";
  return "Standby";
}

export function footerPatch(patch: string | null): string {
  return patch ? `Reference · ${patch}` : "No build pack";
}

export function buildBadge(shown: Pick<ResolvedReference, "preferences" | "build">): string | undefined {
  const queue = shown.preferences.queueId;
  if (queue === 2400) return "Mayhem";
  if (queue === 450) return "ARAM";
  return roleLabel(shown.build?.position ?? shown.preferences.position);
}

export function buildHeading(shown: Pick<ResolvedReference, "champion">): string {
  return shown.champion?.name ?? "Build reference";
}

// The whole gold, rounded down, as the card shows it.
export function cardGold(stats: Pick<LiveStats, "gold">): number {
  return Math.floor(stats.gold);
}

export function skillTooltip(letter: string, index: number): string {
  return `Level ${index + 1}: ${letter}`;
}
