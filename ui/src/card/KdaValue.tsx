import type { LiveStats } from "../state/snapshot-schema";

// Kills, deaths and assists with dimmed slashes between them.
export function KdaValue({ stats }: { stats: Pick<LiveStats, "kills" | "deaths" | "assists"> }) {
  return (
    <>
      {stats.kills}
      <span className="kda-slash"> / </span>
      {stats.deaths}
      <span className="kda-slash"> / </span>
      {stats.assists}
    </>
  );
}
