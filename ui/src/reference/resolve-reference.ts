import type { Preferences } from "../state/preferences-schema";
import type { CompanionState } from "../state/snapshot-schema";
import type { ReferenceBuild, ReferenceChampion, ReferencePack } from "./pack-schema";

export interface ResolvedReference {
  preferences: Preferences;
  champion: ReferenceChampion | undefined;
  build: ReferenceBuild | undefined;
  following: boolean;
  message: string | undefined;
}

type BuildChoice = Pick<Preferences, "championId" | "queueId" | "position">;

export const CHOOSE_CHAMPION_MESSAGE = "Choose a champion in League to see your reference.";
export const CHAMPION_MISSING_MESSAGE = "This champion is not in the current reference pack yet.";
export const MODE_MISSING_MESSAGE = "Build guidance for this mode is not available yet.";

const ROLES = new Set(["TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY"]);
const RANKED_LIKE_QUEUES = new Set([420, 440, 400, 430, 480, 490, 700]);

export function isPracticeTool(gameMode: string | undefined, mapId: number | undefined): boolean {
  return (gameMode ?? "") === "PRACTICETOOL" && (mapId ?? 0) === 11;
}

export function selectBuild(pack: ReferencePack, choice: BuildChoice): ReferenceBuild | undefined {
  const builds = pack.builds.filter((b) => b.championId === choice.championId && b.queueId === choice.queueId);
  const exact = builds.find((b) => b.position === choice.position);
  if (exact) return exact;
  // reduce keeps the earliest on a tie because only a strictly larger count replaces it.
  return builds.reduce<ReferenceBuild | undefined>((best, b) => (!best || b.games > best.games ? b : best), undefined);
}

const sameText = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

function referenceQueue(state: CompanionState, live: CompanionState["live"], clientQueue: number): number | undefined {
  if (clientQueue === 2400 || live?.gameMode === "KIWI") return 2400;
  if (live) {
    if ((live.gameMode === "CLASSIC" || live.gameMode === "PRACTICETOOL") && live.mapNumber === 11) return 420;
    if (live.gameMode === "ARAM" && live.mapNumber === 12) return 450;
    return undefined;
  }
  if (isPracticeTool(state.client.gameMode, state.client.mapId) || RANKED_LIKE_QUEUES.has(clientQueue)) return 420;
  if (clientQueue === 450) return 450;
  return undefined;
}

export function resolveReference(pack: ReferencePack, state: CompanionState): ResolvedReference {
  const stored = state.preferences;
  const live = state.preview ? null : state.live;
  const selection = state.client.phase === "ChampSelect" && !state.preview ? state.client.selection : null;
  const following = stored.followChampion && !state.referencePinned && (live !== null || selection !== null);

  if (!following) {
    return {
      preferences: stored,
      champion: pack.champions.find((c) => c.id === stored.championId),
      build: selectBuild(pack, stored),
      following: false,
      message: undefined,
    };
  }

  let champion: ReferenceChampion | undefined;
  if (live) {
    champion = live.championKey
      ? pack.champions.find((c) => sameText(c.key, live.championKey))
      : pack.champions.find((c) => sameText(c.name, live.championName));
  } else if (selection) {
    champion = pack.champions.find((c) => c.id === selection.championId);
  }

  const clientQueue = selection || state.client.phase === "InProgress" ? state.client.queueId : 0;
  const queue = referenceQueue(state, live, clientQueue);
  let position: string;
  if (queue === 450 || queue === 2400) {
    position = "ALL";
  } else {
    const seen = live ? live.position : (selection?.position ?? "");
    position = ROLES.has(seen) ? seen : "UNKNOWN";
  }
  const preferences: Preferences = {
    ...stored,
    championId: champion?.id ?? 0,
    queueId: (queue ?? stored.queueId) as Preferences["queueId"],
    position,
  };

  if (queue === undefined || !champion) {
    let message = MODE_MISSING_MESSAGE;
    if (selection && selection.championId === 0 && !live) message = CHOOSE_CHAMPION_MESSAGE;
    else if (queue !== undefined) message = CHAMPION_MISSING_MESSAGE;
    return { preferences, champion, build: undefined, following: true, message };
  }

  const candidate = selectBuild(pack, preferences);
  const build = position !== "UNKNOWN" && candidate && candidate.position !== position ? undefined : candidate;
  return { preferences, champion, build, following: true, message: undefined };
}
