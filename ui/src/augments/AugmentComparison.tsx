import { Check, Search, Sparkles, X } from "lucide-react";
import { useState } from "react";
import { setAugmentChoices } from "../commands/set-augment-choices";
import { RemoteImage } from "../images/RemoteImage";
import type { ReferencePack } from "../reference/pack-schema";
import type { CompanionState } from "../state/snapshot-schema";
import {
  augmentGuideEntries,
  MAX_CHOICES,
  passesFilter,
  RARITY_FILTERS,
  toggledChoices,
  type RarityFilter,
} from "./augment-logic";

interface Props {
  pack: ReferencePack;
  championId: number;
  state: CompanionState;
  compact?: boolean;
  interactive?: boolean;
  onError: (reason: unknown) => void;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

// The shown choice follows the core's snapshot only: nothing here changes it ahead of time.
export function AugmentComparison({ pack, championId, state, compact = false, interactive = true, onError }: Props) {
  const [search, setSearch] = useState("");
  const [rarity, setRarity] = useState<RarityFilter>("all");
  const entries = augmentGuideEntries(pack, championId);
  if (entries.length === 0) return <p className="augment-empty">Mayhem guidance is not available for this champion yet.</p>;

  const choices = state.augmentChoices;
  const chosen = entries.filter((e) => choices.includes(e.id));
  const topTier = chosen[0]?.tier;
  const results = entries.filter((e) => passesFilter(e, search, rarity));
  const full = choices.length >= MAX_CHOICES;
  const send = (ids: string[]) => setAugmentChoices(ids).catch(onError);
  const toggle = (id: string) => {
    const next = toggledChoices(choices, id);
    if (next) void send(next);
  };

  return (
    <section className={`augment-comparison${compact ? " compact" : ""}`} aria-label="Augment comparison">
      <header className="augment-heading">
        <h3>
          <Sparkles size={14} aria-hidden /> {chosen.length > 0 ? "Your comparison" : "Augment guide"}
        </h3>
        {/* Stored choices the shown guide does not list still count, so Clear must reach them too. */}
        {interactive && choices.length > 0 && (
          <button type="button" className="text-button" onClick={() => void send([])}>
            Clear
          </button>
        )}
      </header>
      {interactive && (
        <>
          <p className="augment-lede">Choose up to three augments from your offer.</p>
          <label className="augment-search">
            <Search size={13} aria-hidden />
            <input
              aria-label="Search augments"
              placeholder="Find an augment…"
              value={search}
              onChange={(e) => setSearch(e.currentTarget.value)}
            />
          </label>
          <div className="augment-rarity" role="group" aria-label="Augment rarity">
            {RARITY_FILTERS.map((r) => (
              <button key={r} type="button" aria-pressed={rarity === r} onClick={() => setRarity(r)}>
                {capitalised(r)}
              </button>
            ))}
          </div>
        </>
      )}
      {chosen.length > 0 && (
        <ul className="augment-chosen">
          {chosen.map((entry) => {
            const top = entry.tier === topTier;
            return (
              <li key={entry.id} className={`augment-choice${top ? " recommended" : ""}`}>
                {entry.icon && <RemoteImage src={entry.icon} alt="" width={28} height={28} />}
                <div className="augment-choice-text">
                  <p className="augment-name">{entry.name}</p>
                  <p className="augment-meta">{top && chosen.length > 1 ? "Top reference tier" : capitalised(entry.rarity)}</p>
                  {interactive && !compact && <p className="augment-summary">{entry.summary}</p>}
                </div>
                <span className="augment-tier">{entry.tier}</span>
                {interactive && (
                  <button type="button" className="icon-button" aria-label={`Remove ${entry.name}`} onClick={() => toggle(entry.id)}>
                    <X size={13} aria-hidden />
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {interactive && (
        <div className="augment-results" role="group" aria-label="Available augments">
          {results.length === 0 && <p className="augment-none">No augments match your search.</p>}
          {results.map((entry) => {
            const isChosen = choices.includes(entry.id);
            return (
              <button
                key={entry.id}
                type="button"
                className="augment-result"
                aria-pressed={isChosen}
                data-tooltip={entry.summary}
                disabled={!isChosen && full}
                onClick={() => toggle(entry.id)}
              >
                {entry.icon && <RemoteImage src={entry.icon} alt="" width={28} height={28} />}
                <span className="augment-name">{entry.name}</span>
                <span className="augment-meta">{capitalised(entry.rarity)}</span>
                <span className="augment-tier">{entry.tier}</span>
                {isChosen && <Check size={13} aria-hidden />}
              </button>
            );
          })}
        </div>
      )}
      {!interactive && chosen.length === 0 && (
        <p className="augment-hint">Use {state.preferences.hotkeys.augments.split("+").join(" + ")} to compare your offer.</p>
      )}
      <p className="augment-source">
        Champion-specific reference tiers · Patch {pack.mayhem?.patch}. Consider your build and team.
      </p>
    </section>
  );
}
