import type { ReferenceBuild, ReferencePack } from "../reference/pack-schema";
import { isPracticeTool } from "../reference/resolve-reference";

export interface Loadout {
  runes: NonNullable<ReferenceBuild["runes"]> | null;
  spells: NonNullable<ReferenceBuild["spells"]> | null;
}

// Narrower than the shown reference's list: 480 and 490 import nothing.
const SUMMONERS_RIFT_QUEUES = new Set([400, 420, 430, 440, 700]);
const UNSET_POSITIONS = new Set(["", "UNKNOWN", "NONE", "INVALID"]);

export interface LoadoutChoice {
  champion: number;
  queue: number;
  position: string;
  gameMode: string | undefined;
  mapId: number | undefined;
}

// The most played matching build's runes and spells, or none when nothing fits.
export function chooseLoadout(pack: ReferencePack, choice: LoadoutChoice): Loadout | undefined {
  if (pack.championId !== choice.champion) return undefined;
  const practice = isPracticeTool(choice.gameMode, choice.mapId);
  const queue = practice || SUMMONERS_RIFT_QUEUES.has(choice.queue) ? 420 : choice.queue;
  if (queue !== 420 && queue !== 450 && queue !== 2400) return undefined;
  const anyPosition = practice && UNSET_POSITIONS.has(choice.position);
  const wantedPosition = queue === 420 ? choice.position : "ALL";
  const candidates = pack.builds.filter(
    (b) =>
      b.queueId === queue &&
      b.championId === choice.champion &&
      ((queue === 420 && anyPosition) || b.position === wantedPosition),
  );
  // Only a strictly larger count replaces the best, so a tie keeps the earliest.
  const best = candidates.reduce<ReferenceBuild | undefined>((top, b) => (!top || b.games > top.games ? b : top), undefined);
  if (!best || (!best.runes && !best.spells)) return undefined;
  return { runes: best.runes ?? null, spells: best.spells ?? null };
}
