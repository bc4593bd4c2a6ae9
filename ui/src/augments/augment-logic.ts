import type { ReferencePack } from "../reference/pack-schema";

export const TIER_ORDER = ["S+", "S", "A", "B", "C", "D", "F"] as const;
export type Tier = (typeof TIER_ORDER)[number];
export type MayhemAugment = NonNullable<ReferencePack["mayhem"]>["augments"][number];
export type GuideEntry = MayhemAugment & { tier: Tier };
export type RarityFilter = "all" | MayhemAugment["rarity"];
export const RARITY_FILTERS: RarityFilter[] = ["all", "silver", "gold", "prismatic"];
export const MAX_CHOICES = 3;

const byName = new Intl.Collator(undefined);

// The first guide for the champion; entries naming no augment of the pack are dropped.
export function augmentGuideEntries(pack: ReferencePack, championId: number): GuideEntry[] {
  const mayhem = pack.mayhem;
  const guide = mayhem?.guides.find((g) => g.championId === championId);
  if (!mayhem || !guide) return [];
  const augments = new Map(mayhem.augments.map((a) => [a.id, a]));
  const entries = guide.entries.flatMap((e) => {
    const augment = augments.get(e.id);
    return augment ? [{ ...augment, tier: e.tier }] : [];
  });
  return entries.sort(
    (a, b) => TIER_ORDER.indexOf(a.tier) - TIER_ORDER.indexOf(b.tier) || byName.compare(a.name, b.name),
  );
}

export function passesFilter(entry: GuideEntry, search: string, rarity: RarityFilter): boolean {
  return (rarity === "all" || entry.rarity === rarity) && entry.name.toLowerCase().includes(search.trim().toLowerCase());
}

// The new list for pressing X, or undefined when it would exceed three (nothing is then sent).
export function toggledChoices(choices: string[], id: string): string[] | undefined {
  const next = choices.includes(id) ? choices.filter((c) => c !== id) : [...choices, id];
  return next.length <= MAX_CHOICES ? next : undefined;
}
