import type { ReactNode } from "react";
import type { ReferenceBuild } from "../reference/pack-schema";
import type { ResolvedReference } from "../reference/resolve-reference";
import { BuildContinuation } from "./BuildContinuation";
import { NO_BUILD_MESSAGE, SKILLS_SHOWN, skillTooltip } from "./card-logic";
import { ItemTile } from "./ItemTile";

interface Props {
  shown: ResolvedReference;
  augments?: ReactNode;
}

// The card's build section below its heading, once the reference has loaded.
export function CardBuild({ shown, augments }: Props) {
  if (shown.preferences.queueId === 2400 && augments) return <>{augments}</>;
  if (shown.build && shown.preferences.queueId !== 2400) return <CompactBuild build={shown.build} />;
  return <p className="overlay-message">{shown.message ?? NO_BUILD_MESSAGE}</p>;
}

function CompactBuild({ build }: { build: ReferenceBuild }) {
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
}
