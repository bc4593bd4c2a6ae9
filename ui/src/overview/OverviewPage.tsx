import { AugmentComparison } from "../augments/AugmentComparison";
import { OverlayCard } from "../card/OverlayCard";
import { statsSource } from "../card/sample-live-stats";
import type { ReferencePack } from "../reference/pack-schema";
import { resolveReference } from "../reference/resolve-reference";
import type { ReferenceHook } from "../reference/use-reference";
import type { PreferencesPatch } from "../state/preferences-schema";
import type { CompanionState } from "../state/snapshot-schema";
import { BuildPanel } from "./BuildPanel";
import type { PickerState } from "./ChampionPicker";
import { Hero } from "./Hero";
import { PreviewPanel } from "./PreviewPanel";
import { SummaryStrip } from "./SummaryStrip";

export interface OverviewProps {
  state: CompanionState;
  pack: ReferencePack;
  reference: Pick<ReferenceHook, "loading" | "error" | "retry">;
  picker: PickerState;
  loadoutStatus: string;
  inside: boolean;
  onChange: (change: PreferencesPatch) => void;
  onCustomize: () => void;
  // Where a failed augment choice is reported (the page error).
  onError?: (reason: unknown) => void;
}

// Everything here follows the state, the pack and the reference hook; the picker's state is the app's.
export function OverviewPage({ state, pack, reference, picker, loadoutStatus, inside, onChange, onCustomize, onError = () => undefined }: OverviewProps) {
  const shown = resolveReference(pack, state);
  const stats = statsSource(state);
  return (
    <div className="overview">
      <Hero assetVersion={pack.assetVersion} preview={state.preview} stats={stats} onCustomize={onCustomize} />
      <SummaryStrip state={state} stats={stats} patch={pack.patch} inside={inside} />
      <div className="overview-columns">
        <BuildPanel
          state={state}
          pack={pack}
          shown={shown}
          reference={reference}
          picker={picker}
          loadoutStatus={loadoutStatus}
          onChange={onChange}
          mayhem={<AugmentComparison pack={pack} championId={shown.preferences.championId} state={state} onError={onError} />}
        />
        <PreviewPanel
          preview={state.preview}
          onCustomize={onCustomize}
          card={<OverlayCard state={state} pack={pack} embedded loading={reference.loading} failed={reference.error} />}
        />
      </div>
    </div>
  );
}
