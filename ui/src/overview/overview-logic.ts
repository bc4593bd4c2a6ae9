import type { ReferencePack } from "../reference/pack-schema";
import type { ResolvedReference } from "../reference/resolve-reference";
import type { Hotkeys, Preferences, PreferencesPatch } from "../state/preferences-schema";
import type { CompanionState, LiveStats } from "../state/snapshot-schema";
import { formatClock } from "../card/format";
import { SERVICE_HOST } from "../config";

// The distinct positions of the shown champion's builds in the shown queue, in pack order.
export function rolesOnOffer(pack: ReferencePack, shown: Pick<Preferences, "championId" | "queueId">): string[] {
  const roles: string[] = [];
  for (const build of pack.builds) {
    if (build.championId !== shown.championId || build.queueId !== shown.queueId) continue;
    if (!roles.includes(build.position)) roles.push(build.position);
  }
  return roles;
}

type FollowState = Pick<CompanionState, "preferences" | "referencePinned">;

export function isFollowing(state: FollowState): boolean {
  return state.preferences.followChampion && !state.referencePinned;
}

// Following on (or pinned) resumes following; otherwise the press pins what is shown.
export function followChange(state: FollowState, shown: ResolvedReference): PreferencesPatch {
  if (!isFollowing(state)) return { followChampion: true };
  return { championId: shown.champion?.id ?? state.preferences.championId };
}

export function followCaption(state: FollowState, shown: ResolvedReference): string {
  if (shown.following) return "Following your game";
  if (state.referencePinned && state.preferences.followChampion) return "Resumes with your next champion selection or match";
  if (state.preferences.followChampion) return "Follows champion select and your match";
  return "Automatic following is off. Click to resume.";
}

export interface HeroCopy {
  eyebrow: string;
  lines: [string, string];
  tinted: boolean;
  detail: string;
}

export function heroCopy(preview: boolean, stats: LiveStats | null): HeroCopy {
  const detail = stats
    ? [stats.championName, preview ? "Sample match" : stats.riotId, formatClock(stats.gameTime)].join(" · ")
    : "A little less alt-tabbing. A little more League.";
  if (preview) return { eyebrow: "PREVIEW MODE", lines: ["Make yourself", "at home."], tinted: false, detail };
  if (stats) return { eyebrow: "IN GAME", lines: ["Stay in", "your flow."], tinted: true, detail };
  return { eyebrow: "READY FOR YOUR NEXT GAME", lines: ["Your build.", "Your next win."], tinted: true, detail };
}

export function shortcutText(hotkeys: Pick<Hotkeys, "toggle">): string {
  return hotkeys.toggle.split("+").join(" + ");
}

// The hero art is always this one splash of the pack's asset version; the placeholder pack has none.
export function heroArtAddress(assetVersion: string, host = SERVICE_HOST): string | undefined {
  if (assetVersion === "0.0.0") return undefined;
  return `https://${host}/game/${assetVersion}/splash/Ahri-960.webp`;
}
