import type { LiveStats } from "../state/snapshot-schema";

// Whole minutes, a colon and two-digit seconds of the time rounded down (never below 0:00).
export function formatClock(seconds: number): string {
  const t = Math.max(0, Math.floor(seconds));
  return `${Math.floor(t / 60)}:${String(t % 60).padStart(2, "0")}`;
}

export function formatCsPerMinute(stats: Pick<LiveStats, "cs" | "gameTime">): string {
  if (!(stats.gameTime >= 60)) return "—";
  return (stats.cs / (stats.gameTime / 60)).toFixed(1);
}

// One formatter for the page's life: making one per call (toLocaleString with options) costs
// more than the rest of a live update's render.
const counts = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });

// Counts (gold, games, prices) as whole numbers with the user's digit grouping.
export function formatCount(value: number): string {
  return counts.format(Math.round(value));
}
