import { describe, expect, it } from "vitest";
import { applyPreferenceChange, preferenceRequest } from "../../src/state/apply-preference-change";
import { placeholderPack, type ReferencePack } from "../../src/reference/pack-schema";
import { checkSnapshot, type CompanionState } from "../../src/state/snapshot-schema";
import { FakeBridge } from "./fake-bridge";
import { sampleSnapshot } from "./samples";

const pack: ReferencePack = {
  ...placeholderPack(222),
  champions: [
    { id: 222, name: "Jinx", key: "Jinx", icon: null },
    { id: 51, name: "Caitlyn", key: "Caitlyn", icon: null },
  ],
};

function state(overrides: Record<string, unknown> = {}): CompanionState {
  const checked = checkSnapshot(sampleSnapshot(overrides));
  if (!checked) throw new Error("sample state failed its check");
  return checked;
}

// Following a live Caitlyn game in the jungle while the stored preferences name Jinx bottom.
const liveCaitlyn = () => {
  const s = state();
  return { ...s, live: { ...s.live!, championName: "Caitlyn", championKey: "Caitlyn", position: "JUNGLE" } };
};

describe("preference change requests", () => {
  const cases: { name: string; change: Record<string, unknown>; state: () => CompanionState; patch: object; pin: boolean | undefined }[] = [
    {
      name: "a queue picked while following a live game stores the shown champion and role with the queue, pinned",
      change: { queueId: 450 },
      state: liveCaitlyn,
      patch: { championId: 51, queueId: 450, position: "JUNGLE" },
      pin: true,
    },
    {
      name: "a champion picked while not following stores the stored queue and position with it",
      change: { championId: 51 },
      state: () => state({ live: null, client: { connected: false, phase: "", queueId: 0, selection: null } }),
      patch: { championId: 51, queueId: 420, position: "BOTTOM" },
      pin: true,
    },
    {
      name: "an unknown shown champion falls back to the stored championId",
      change: { queueId: 450 },
      state: () => {
        const s = liveCaitlyn();
        return { ...s, live: { ...s.live!, championName: "Nobody", championKey: "Nobody" } };
      },
      patch: { championId: 222, queueId: 450, position: "JUNGLE" },
      pin: true,
    },
    {
      name: "turning following off unpins",
      change: { followChampion: false },
      state: liveCaitlyn,
      patch: { followChampion: false },
      pin: false,
    },
    {
      name: "turning following on unpins",
      change: { followChampion: true },
      state: () => state({ referencePinned: true }),
      patch: { followChampion: true },
      pin: false,
    },
    { name: "opacity alone sends only opacity and no pin", change: { opacity: 0.8 }, state: liveCaitlyn, patch: { opacity: 0.8 }, pin: undefined },
  ];

  it.each(cases)("$name", ({ change, state: make, patch, pin }) => {
    expect(preferenceRequest(change, pack, make())).toEqual({ patch, pin });
  });

  it("sends set_preferences with pinReference only when a pin is given, through the guarded run", async () => {
    const bridge = new FakeBridge().on("set_preferences", () => null).install();
    const runs: string[] = [];
    const run = async (action: () => Promise<unknown>) => {
      runs.push("run");
      await action();
    };
    await applyPreferenceChange({ opacity: 0.8 }, pack, liveCaitlyn(), run);
    await applyPreferenceChange({ queueId: 450 }, pack, liveCaitlyn(), run);
    expect(runs).toHaveLength(2);
    expect(bridge.commands("set_preferences")).toEqual([
      { patch: { opacity: 0.8 } },
      { patch: { championId: 51, queueId: 450, position: "JUNGLE" }, pinReference: true },
    ]);
  });
});
