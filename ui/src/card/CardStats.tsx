import { Signal } from "lucide-react";
import { memo } from "react";
import type { LiveStats } from "../state/snapshot-schema";
import { cardGold } from "./card-logic";
import { formatCount, formatCsPerMinute } from "./format";
import { KdaValue } from "./KdaValue";

// The match's three figures, or the standby row before a match. Drawn again only when the
// figures change: most snapshots of a match change other members.
export const CardStats = memo(function CardStats({ stats }: { stats: LiveStats | null }) {
  if (!stats) return <StandbyRow />;
  return (
    <div className="overlay-stats">
      <div className="overlay-stat is-wide">
        <span className="overlay-stat-label">K / D / A</span>
        <span className="overlay-stat-value">
          <KdaValue stats={stats} />
        </span>
      </div>
      <div className="overlay-stat">
        <span className="overlay-stat-label">CS / min</span>
        <span className="overlay-stat-value">{formatCsPerMinute(stats)}</span>
      </div>
      <div className="overlay-stat">
        <span className="overlay-stat-label">Gold</span>
        <span className="overlay-stat-value is-gold">{formatCount(cardGold(stats))}</span>
      </div>
    </div>
  );
});

function StandbyRow() {
  return (
    <div className="overlay-standby">
      <Signal size={15} aria-hidden />
      <span className="standby-texts">
        <span className="standby-title">Ready when you are</span>
        <span className="standby-text">Your stats appear when a match starts.</span>
      </span>
    </div>
  );
}
