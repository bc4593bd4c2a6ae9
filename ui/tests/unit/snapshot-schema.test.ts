import { describe, expect, it } from "vitest";
import { checkSnapshot, initialState } from "../../src/state/snapshot-schema";
import { defaultPreferences } from "../../src/state/preferences-schema";
import { sampleSnapshot } from "./samples";

type Snapshot = Record<string, any>;
const mutate = (change: (s: Snapshot) => void) => () => {
  const snapshot: Snapshot = structuredClone(sampleSnapshot());
  change(snapshot);
  return snapshot;
};

describe("page check of the snapshot", () => {
  it("accepts a snapshot as the core writes it, and the initial state", () => {
    expect(checkSnapshot(sampleSnapshot())).toEqual(sampleSnapshot());
    expect(checkSnapshot(initialState())).toEqual(initialState());
  });

  it("accepts a client without gameMode and mapId and a selection without selected and sessionId", () => {
    const snapshot = mutate((s) => {
      delete s.client.gameMode;
      delete s.client.mapId;
      s.client.selection = { championId: 1, position: "TOP", locked: false };
    })();
    expect(checkSnapshot(snapshot)?.client.selection).toEqual({ championId: 1, position: "TOP", locked: false });
  });

  it("drops keys it does not know", () => {
    const checked = checkSnapshot({ ...sampleSnapshot(), recordingUntil: 5, extra: { a: 1 } });
    expect(checked).toBeDefined();
    expect(Object.keys(checked!)).not.toContain("recordingUntil");
    expect(Object.keys(checked!)).not.toContain("extra");
  });

  const refused: { name: string; make: () => unknown }[] = [
    { name: "a live number written as null", make: mutate((s) => (s.live.gold = null)) },
    { name: "a live health written as null", make: mutate((s) => (s.live.health = null)) },
    { name: "four augments", make: mutate((s) => (s.augmentChoices = ["mayhem-1", "mayhem-2", "mayhem-3", "mayhem-4"])) },
    { name: "an augment id without digits", make: mutate((s) => (s.augmentChoices = ["mayhem-"])) },
    { name: "an augment id with another prefix", make: mutate((s) => (s.augmentChoices = ["augment-3"])) },
    { name: "an unknown connection value", make: mutate((s) => (s.connection = "connected")) },
    { name: "opacity 0.64", make: mutate((s) => (s.preferences.opacity = 0.64)) },
    { name: "opacity 1.31", make: mutate((s) => (s.preferences.opacity = 1.31)) },
    { name: "scale 1.31", make: mutate((s) => (s.preferences.scale = 1.31)) },
    { name: "queue 440", make: mutate((s) => (s.preferences.queueId = 440)) },
    { name: "championId 0", make: mutate((s) => (s.preferences.championId = 0)) },
    { name: "a position of 17 characters", make: mutate((s) => (s.preferences.position = "X".repeat(17))) },
    { name: "an unknown close behaviour", make: mutate((s) => (s.preferences.closeBehavior = "hide")) },
    { name: "a missing preference", make: mutate((s) => delete s.preferences.showLogo) },
    { name: "a broken shortcut", make: mutate((s) => (s.preferences.hotkeys.edit = "Shift+E")) },
    { name: "a missing live member", make: mutate((s) => delete s.live.riotId) },
    { name: "a fractional map number", make: mutate((s) => (s.live.mapNumber = 11.5)) },
    { name: "a session id beyond 2^53", make: mutate((s) => (s.client.selection.sessionId = 2 ** 53 + 2)) },
    { name: "a selection without locked", make: mutate((s) => delete s.client.selection.locked) },
    { name: "a missing selection", make: mutate((s) => delete s.client.selection) },
    { name: "a flag given as a number", make: mutate((s) => (s.editing = 1)) },
    { name: "a revision written as text", make: mutate((s) => (s.revision = "4")) },
    { name: "no object at all", make: () => "{}" },
  ];

  it.each(refused)("refuses the whole snapshot with $name", ({ make }) => {
    expect(checkSnapshot(make())).toBeUndefined();
  });

  // The fifteen defaults of the preferences record, written out as the core's defaults are.
  const CORE_DEFAULTS: [string, unknown][] = [
    ["opacity", 0.94],
    ["scale", 1.0],
    ["showStats", true],
    ["showBuild", true],
    ["showLogo", true],
    ["autoShow", true],
    ["autoRunes", true],
    ["autoSpells", true],
    ["followChampion", true],
    ["hotkeys", { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Ctrl+Shift+A" }],
    ["minimizeToTray", false],
    ["closeBehavior", "ask"],
    ["championId", 222],
    ["queueId", 420],
    ["position", "BOTTOM"],
  ];

  it("holds the page defaults: the core's fifteen, key for key and in the core's order", () => {
    expect(Object.entries(defaultPreferences())).toEqual(CORE_DEFAULTS);
    expect(initialState().preferences).toEqual(defaultPreferences());
    expect(checkSnapshot({ ...initialState(), preferences: Object.fromEntries(CORE_DEFAULTS) })).toBeDefined();
  });
});
