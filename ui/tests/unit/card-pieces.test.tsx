import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BuildContinuation } from "../../src/card/BuildContinuation";
import { formatClock, formatCsPerMinute } from "../../src/card/format";
import { roleLabel } from "../../src/card/role-labels";
import { SampleLiveStats, statsSource } from "../../src/card/sample-live-stats";
import type { ReferenceBuild, ReferenceItem } from "../../src/reference/pack-schema";
import { initialState } from "../../src/state/snapshot-schema";

// Counts follow the user's locale, as the page writes them.
const count = (n: number) => n.toLocaleString();
const item = (id: number, icon: string | null = null): ReferenceItem => ({ id, name: `Item ${id}`, gold: 1000 + id, icon });
const build = (core: number, path: number[] | undefined): ReferenceBuild => ({
  championId: 222, queueId: 420, position: "BOTTOM", games: 100, coreGames: 50,
  items: Array.from({ length: core }, (_, i) => item(i + 1)),
  paths: path && [{ items: path.map((id) => item(id)), games: 1234, wins: 600 }],
  opening: [], skills: [],
});

describe("shared card pieces", () => {
  it.each([
    { seconds: 1096, clock: "18:16" },
    { seconds: -5, clock: "0:00" },
    { seconds: 59.9, clock: "0:59" },
    { seconds: 3600, clock: "60:00" },
  ])("format_clock($seconds) is $clock", ({ seconds, clock }) => {
    expect(formatClock(seconds)).toBe(clock);
  });

  it.each([
    { cs: 146, gameTime: 1096, shown: "8.0" },
    { cs: 10, gameTime: 59, shown: "—" },
    { cs: 10, gameTime: 60, shown: "10.0" },
    { cs: 0, gameTime: 0, shown: "—" },
  ])("format_cs_per_minute of $cs at $gameTime s is $shown", ({ cs, gameTime, shown }) => {
    expect(formatCsPerMinute({ cs, gameTime })).toBe(shown);
  });

  it.each([
    ["TOP", "Top"], ["JUNGLE", "Jungle"], ["MIDDLE", "Mid"], ["BOTTOM", "Bottom"], ["UTILITY", "Support"],
    ["ALL", "All roles"], ["UNKNOWN", "Unassigned"], ["NONE", undefined], ["toString", undefined],
  ])("the role label of %s is %s", (position, label) => {
    expect(roleLabel(position)).toBe(label);
  });

  it("takes the sample stats only while previewing", () => {
    const live = { ...SampleLiveStats, kills: 1 };
    expect(statsSource({ ...initialState(), preview: true, live })).toBe(SampleLiveStats);
    expect(statsSource({ ...initialState(), live })).toBe(live);
    expect(statsSource(initialState())).toBeNull();
  });
});

describe("build continuation", () => {
  it("in full form lists a six-item path after a three-item core as the complete build", () => {
    const { container } = render(<BuildContinuation build={build(3, [1, 2, 3, 7, 8, 9])} compact={false} />);
    expect(screen.getByText("Complete build")).toBeTruthy();
    expect(screen.getByText(`${count(1234)} observed games`)).toBeTruthy();
    const rows = [...container.querySelectorAll(".build-item")].map((r) => [
      r.querySelector(".build-step")!.textContent,
      r.querySelector(".build-item-name")!.textContent,
      r.querySelector(".build-item-gold")!.textContent,
    ]);
    expect(rows).toEqual([
      ["04", "Item 7", `${count(1007)} gold`],
      ["05", "Item 8", `${count(1008)} gold`],
      ["06", "Item 9", `${count(1009)} gold`],
    ]);
  });

  it("in compact form numbers its tiles on from the core, without the sample", () => {
    const { container } = render(<BuildContinuation build={build(3, [1, 2, 3, 7])} compact />);
    expect(screen.getByText("Build continuation")).toBeTruthy();
    expect(screen.queryByText(/observed games/)).toBeNull();
    expect([...container.querySelectorAll(".item-tile-number")].map((n) => n.textContent)).toEqual(["4"]);
    expect(container.querySelector(".item-tile-letter")!.textContent).toBe("I");
  });

  it.each([
    { name: "no paths", paths: undefined },
    { name: "an empty path list", paths: [] as number[] },
  ])("shows nothing with $name", ({ paths }) => {
    const b = build(3, undefined);
    if (paths) b.paths = [];
    const { container } = render(<BuildContinuation build={b} compact={false} />);
    expect(container.innerHTML).toBe("");
  });
});
