import type { ReactNode } from "react";
import { formatCsPerMinute } from "../card/format";
import { KdaValue } from "../card/KdaValue";
import { connectionLabel } from "../state/connection-label";
import type { CompanionState, LiveStats } from "../state/snapshot-schema";
import { shortcutText } from "./overview-logic";

interface Props {
  state: CompanionState;
  stats: LiveStats | null;
  patch: string | null;
  inside: boolean;
}

function Tile({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="summary-tile">
      <span className="summary-label">{label}</span>
      <span className="summary-value">{children}</span>
    </div>
  );
}

export function SummaryStrip({ state, stats, patch, inside }: Props) {
  if (stats) {
    return (
      <section className="summary-strip">
        <Tile label="K / D / A">
          <KdaValue stats={stats} />
        </Tile>
        <Tile label="Creep score">
          {stats.cs} <small>{`${formatCsPerMinute(stats)} / min`}</small>
        </Tile>
        <Tile label="Vision score">{Math.floor(stats.vision)}</Tile>
        <Tile label="Level">
          {stats.level} <small>{state.preview ? "Sample stats" : "Live stats"}</small>
        </Tile>
      </section>
    );
  }
  return (
    <section className="summary-strip">
      <Tile label="Game connection">{inside ? connectionLabel(state) : "Desktop app required"}</Tile>
      <Tile label="Build reference">{patch ? `Patch ${patch}` : "No collected builds"}</Tile>
      <Tile label="Show / hide overlay">{shortcutText(state.preferences.hotkeys)}</Tile>
    </section>
  );
}
