import type { ReactNode } from "react";
import type { ReferencePack } from "../reference/pack-schema";
import type { ResolvedReference } from "../reference/resolve-reference";
import type { ReferenceHook } from "../reference/use-reference";
import type { PreferencesPatch } from "../state/preferences-schema";
import type { CompanionState } from "../state/snapshot-schema";
import { ChampionPicker, type PickerState } from "./ChampionPicker";
import { followCaption, followChange, isFollowing, rolesOnOffer } from "./overview-logic";
import { ReferenceBody } from "./ReferenceBody";
import { FollowControl, ModeControl, RoleControl } from "./ReferenceControls";

interface Props {
  state: CompanionState;
  pack: ReferencePack;
  shown: ResolvedReference;
  reference: Pick<ReferenceHook, "loading" | "error" | "retry">;
  picker: PickerState;
  loadoutStatus: string;
  onChange: (change: PreferencesPatch) => void;
  mayhem?: ReactNode;
}

export function BuildPanel({ state, pack, shown, reference, picker, loadoutStatus, onChange, mayhem }: Props) {
  return (
    <section className="panel build-panel" aria-label="Your game plan">
      <header className="panel-heading">
        <div>
          <p className="eyebrow">PREGAME REFERENCE</p>
          <h2>Your game plan</h2>
        </div>
        <span className="badge">Build reference</span>
      </header>
      <div className="panel-body">
        <ChampionPicker
          champions={pack.champions}
          shown={shown.champion}
          picker={picker}
          onChoose={(championId) => onChange({ championId })}
        />
        <ModeControl queueId={shown.preferences.queueId} onChange={onChange} />
        <RoleControl roles={rolesOnOffer(pack, shown.preferences)} position={shown.build?.position} onChange={onChange} />
        <FollowControl
          following={isFollowing(state)}
          caption={followCaption(state, shown)}
          onPress={() => onChange(followChange(state, shown))}
        />
        {shown.message && (
          <p className="reference-message" role="status">
            {shown.message}
          </p>
        )}
        {loadoutStatus && (
          <p className="loadout-status" role="status">
            {loadoutStatus}
          </p>
        )}
        <ReferenceBody
          loading={reference.loading}
          failed={reference.error}
          onRetry={reference.retry}
          queueId={shown.preferences.queueId}
          build={shown.build}
          mayhem={mayhem}
        />
      </div>
    </section>
  );
}
