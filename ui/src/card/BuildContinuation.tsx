import type { ReferenceBuild } from "../reference/pack-schema";
import { BuildItemRow } from "./BuildItemRow";
import { formatCount } from "./format";
import { ItemTile } from "./ItemTile";

interface Props {
  build: ReferenceBuild;
  compact: boolean;
}

// The most observed path's items after the core, numbered on from the core.
export function BuildContinuation({ build, compact }: Props) {
  const path = build.paths?.[0];
  if (!path) return null;
  const core = build.items.length;
  const continuation = path.items.slice(core);
  const heading = path.items.length === 6 ? "Complete build" : "Build continuation";
  return (
    <section className={`build-continuation${compact ? " is-compact" : ""}`} aria-label={heading}>
      <div className="build-label-row">
        <span className="build-label">{heading}</span>
        {!compact && <span className="build-label-detail">{`${formatCount(path.games)} observed games`}</span>}
      </div>
      {compact ? (
        <div className="item-tiles">
          {continuation.map((item, i) => (
            <ItemTile key={i} item={item} number={core + i + 1} />
          ))}
        </div>
      ) : (
        <ol className="build-items">
          {continuation.map((item, i) => (
            <BuildItemRow key={i} item={item} step={core + i + 1} />
          ))}
        </ol>
      )}
    </section>
  );
}
