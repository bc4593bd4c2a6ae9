import { memo } from "react";
import { AugmentComparison } from "../augments/AugmentComparison";
import type { ReferenceBuild, ReferencePack } from "../reference/pack-schema";
import type { ResolvedReference } from "../reference/resolve-reference";
import type { CompanionState } from "../state/snapshot-schema";
import { BuildContinuation } from "./BuildContinuation";
import { NO_BUILD_MESSAGE, SKILLS_SHOWN, skillTooltip } from "./card-logic";
import { ItemTile } from "./ItemTile";

interface Props {
  shown: ResolvedReference;
  pack: ReferencePack;
  state: CompanionState;
  // Choosing augments on the card needs edit mode, which only the overlay window has.
  interactive: boolean;
  onError: (reason: unknown) => void;
}

// The card's build section below its heading, once the reference has loaded.
export function CardBuild({ shown, pack, state, interactive, onError }: Props) {
  if (shown.preferences.queueId === 2400) {
    return (
      <AugmentComparison
        pack={pack}
        championId={shown.preferences.championId}
        state={state}
        compact
        interactive={interactive}
        onError={onError}
      />
    );
  }
  if (shown.build) return <CompactBuild build={shown.build} />;
  return <p className="overlay-message">{shown.message ?? NO_BUILD_MESSAGE}</p>;
}

// The pack's build changes with the pack alone, never with a snapshot of the match.
const CompactBuild = memo(function CompactBuild({ build }: { build: ReferenceBuild }) {
  const skills = build.skills.slice(0, SKILLS_SHOWN);
  return (
    <div className="overlay-build-body">
      <span className="build-label">Common core</span>
      <div className="item-tiles">
        {build.items.map((item, i) => (
          <ItemTile key={i} item={item} number={i + 1} />
        ))}
      </div>
      <BuildContinuation build={build} compact />
      {skills.length > 0 && (
        <div className="overlay-skills">
          <span className="build-label">Skill order</span>
          <span className="skill-keys">
            {skills.map((letter, i) => (
              <span
                key={i}
                className={`skill-key${letter === "R" ? " is-ultimate" : ""}`}
                data-tooltip={skillTooltip(letter, i)}
              >
                {letter}
              </span>
            ))}
          </span>
        </div>
      )}
    </div>
  );
});
