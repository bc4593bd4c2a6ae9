import { z } from "../state/zod";
import { SERVICE_HOST } from "../config";
import { integer, positiveInteger } from "../state/preferences-schema";
import { AUGMENT_ID } from "../state/snapshot-schema";

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const VERSION = /^[0-9]+\.[0-9]+\.[0-9]+$/;

export function iconSchema(host: string) {
  const address = new RegExp(
    `^https://${escapeRegExp(host)}/game/[0-9]+\\.[0-9]+\\.[0-9]+/(champions|items|augments)/[A-Za-z0-9_-]+\\.webp$`,
  );
  return z.string().regex(address).nullable();
}

const distinct = <T>(values: T[]) => new Set(values).size === values.length;
// Measured in UTF-16 code units, as the maker's service counts: the schema library's own
// limit counts code points.
const text = (max: number) => z.string().refine((value) => value.length <= max, `Text longer than ${max}`);
const nonNegative = z.number().min(0);

export function packSchema(host: string) {
  const icon = iconSchema(host);
  const champion = z.object({
    id: positiveInteger,
    name: text(100),
    key: z.string().regex(/^[A-Za-z0-9]+$/),
    icon,
  });
  const item = z.object({ id: positiveInteger, name: text(150), gold: nonNegative, icon });
  const sample = { games: positiveInteger, wins: integer.refine((n) => n >= 0) };
  const path = z
    .object({ items: z.array(item).min(4).max(6), ...sample })
    .refine((p) => distinct(p.items.map((i) => i.id)), "Observed path items must differ")
    .refine((p) => p.wins <= p.games, "Wins exceed games");
  const option = z.object({ item, ...sample }).refine((o) => o.wins <= o.games, "Wins exceed games");
  const laterSlot = z.object({
    slot: z.literal([4, 5, 6]),
    options: z
      .array(option)
      .max(5)
      .refine((options) => distinct(options.map((o) => o.item.id)), "Later-item options must differ"),
  });
  const runes = z
    .object({
      primaryTree: positiveInteger,
      secondaryTree: positiveInteger,
      primary: z.array(positiveInteger).length(4),
      secondary: z.array(positiveInteger).length(2),
      shards: z.object({ offense: positiveInteger, flex: positiveInteger, defense: positiveInteger }),
    })
    .refine((r) => r.secondaryTree !== r.primaryTree, "The two rune trees must differ")
    .refine((r) => distinct([...r.primary, ...r.secondary]), "Rune perks must differ");
  const build = z.object({
    championId: positiveInteger,
    queueId: integer,
    position: text(16),
    games: nonNegative,
    coreGames: nonNegative,
    items: z.array(item).max(10),
    paths: z.array(path).max(15).optional(),
    laterItems: z
      .array(laterSlot)
      .max(3)
      .refine((slots) => distinct(slots.map((s) => s.slot)), "Later-item slots must differ")
      .optional(),
    opening: z.array(item).max(10),
    skills: z.array(z.enum(["Q", "W", "E", "R"])).max(18),
    runes: runes.nullable().optional(),
    spells: z
      .array(positiveInteger)
      .length(2)
      .refine((s) => s[0] !== s[1], "The two spells must differ")
      .nullable()
      .optional(),
  });
  const augmentId = z.string().regex(AUGMENT_ID);
  const mayhem = z.object({
    patch: z.string(),
    sourceDate: z.string(),
    augments: z
      .array(
        z.object({
          id: augmentId,
          name: text(150),
          rarity: z.enum(["silver", "gold", "prismatic"]),
          summary: text(5000),
          icon,
        }),
      )
      .max(500),
    guides: z
      .array(
        z.object({
          championId: positiveInteger,
          entries: z.array(z.object({ id: augmentId, tier: z.enum(["S+", "S", "A", "B", "C", "D", "F"]) })).max(500),
        }),
      )
      .max(1),
  });
  const members = z.object({
    schemaVersion: z.literal(1),
    championId: positiveInteger,
    assetVersion: z.string().regex(VERSION),
    patch: z.string().nullable(),
    generatedAt: z.string().nullable(),
    champions: z.array(champion).max(500),
    builds: z.array(build).max(50),
    mayhem: mayhem.nullable(),
  });
  // The pipe runs the rules across members only once every member has passed.
  return members.pipe(
    z.custom<z.output<typeof members>>().superRefine((pack, ctx) => {
      for (const message of crossRuleProblems(pack)) ctx.addIssue({ code: "custom", message });
    }),
  );
}

export const referencePackSchema = packSchema(SERVICE_HOST);
export type ReferencePack = z.output<typeof referencePackSchema>;
export type ReferenceChampion = ReferencePack["champions"][number];
export type ReferenceBuild = ReferencePack["builds"][number];
export type ReferenceItem = ReferenceBuild["items"][number];
export type LaterItemSlot = NonNullable<ReferenceBuild["laterItems"]>[number];

export const MISMATCHED_CHAMPION = "Mismatched champion reference";
export const PATHS_BREAK_CORE = "Observed paths must continue the selected core with their own sample";
export const LATER_SAMPLE_TOO_BIG = "Later-item sample exceeds the profile sample";

type PackShape = {
  championId: number;
  builds: Pick<ReferenceBuild, "championId" | "games" | "coreGames" | "items" | "paths" | "laterItems">[];
  mayhem: { guides: { championId: number }[] } | null;
};

// Each broken rule is named once, in the order the rules are first found broken.
function crossRuleProblems(pack: PackShape): string[] {
  const problems = new Set<string>();
  const mismatched =
    pack.builds.some((b) => b.championId !== pack.championId) ||
    (pack.mayhem?.guides.some((g) => g.championId !== pack.championId) ?? false);
  if (mismatched) problems.add(MISMATCHED_CHAMPION);
  for (const build of pack.builds) {
    const paths = build.paths ?? [];
    const core = build.items.map((i) => i.id);
    const pathsBroken =
      paths.length > 0 &&
      (core.length !== 3 ||
        paths.some((p) => p.games > build.coreGames || core.some((id, i) => p.items[i]?.id !== id)));
    if (pathsBroken) problems.add(PATHS_BREAK_CORE);
    const later = (build.laterItems ?? []).some((slot) => slot.options.some((o) => o.games > build.games));
    if (later) problems.add(LATER_SAMPLE_TOO_BIG);
  }
  return [...problems];
}

// A refused pack, with the rules it broke.
export class ReferencePackRefused extends Error {
  constructor(readonly problems: string[]) {
    super(problems.length > 0 ? problems.join("; ") : "The reference pack was refused");
    this.name = "ReferencePackRefused";
  }
}

// The checked (trimmed) pack; a pack that breaks any rule is refused whole.
export function checkReferencePack(data: unknown, schema = referencePackSchema): ReferencePack {
  const result = schema.safeParse(data);
  if (!result.success) throw new ReferencePackRefused([...new Set(result.error.issues.map((i) => i.message))]);
  return result.data;
}

// The empty placeholder pack the views use while no pack is held.
export function placeholderPack(championId: number): ReferencePack {
  return {
    schemaVersion: 1,
    championId,
    assetVersion: "0.0.0",
    patch: null,
    generatedAt: null,
    champions: [],
    builds: [],
    mayhem: null,
  };
}
