import { BuildContinuation } from "../card/BuildContinuation";
import { BuildItemRow } from "../card/BuildItemRow";
import { formatCount } from "../card/format";
import { RemoteImage } from "../images/RemoteImage";
import type { ReferenceBuild } from "../reference/pack-schema";
import { LaterItemAlternatives } from "./LaterItemAlternatives";

// The shown build in full: core, continuation, alternatives and starting items.
export function BuildReference({ build }: { build: ReferenceBuild }) {
  const opening = build.opening.flatMap(({ name, icon }) => (icon ? [{ name, icon }] : []));
  return (
    <div className="build-reference">
      <div className="build-label-row">
        <span className="build-label">Most played core</span>
        <span className="build-label-detail">{`${formatCount(build.coreGames)} games`}</span>
      </div>
      <ol className="build-items">
        {build.items.map((item, i) => (
          <BuildItemRow key={i} item={item} step={i + 1} />
        ))}
      </ol>
      <BuildContinuation build={build} compact={false} />
      <LaterItemAlternatives build={build} />
      {build.opening.length > 0 && (
        <div className="build-opening">
          <span className="build-label">Start with</span>
          <span className="build-opening-items">
            {opening.map((item, i) => (
              <RemoteImage
                key={i}
                src={item.icon}
                alt={item.name}
                data-tooltip={item.name}
                width={28}
                height={28}
                fallback={<span className="build-opening-name">{item.name}</span>}
              />
            ))}
          </span>
        </div>
      )}
      <p className="build-note">Collected before your game. Choose what fits your matchup.</p>
    </div>
  );
}
