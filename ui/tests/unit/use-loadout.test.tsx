import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LOADOUT_FAILED,
  NO_LOADOUT,
  PREPARING,
  REFERENCES_UNAVAILABLE,
  useLoadout,
  WAITING_FOR_SESSION,
} from "../../src/loadout/use-loadout";
import { defaultPreferences, type Preferences } from "../../src/state/preferences-schema";
import { initialState, type CompanionState, type GameContext } from "../../src/state/snapshot-schema";
import { deferred, FakeBridge, type CommandHandler } from "./fake-bridge";

const RAW_PACK = JSON.parse(readFileSync(join(__dirname, "../../../tests/fixtures/reference/222.json"), "utf8"));
const APPLIED = "Runes applied · summoner spells applied";

interface Inputs {
  selection?: Partial<GameContext> | null;
  phase?: string;
  queueId?: number;
  prefs?: Partial<Preferences>;
}

function stateOf({ selection = {}, phase = "ChampSelect", queueId = 420, prefs = {} }: Inputs = {}): CompanionState {
  const base = initialState();
  return {
    ...base,
    preferences: { ...defaultPreferences(), ...prefs },
    client: {
      connected: true,
      phase,
      queueId,
      gameMode: "CLASSIC",
      mapId: 11,
      selection:
        selection === null
          ? null
          : { championId: 222, position: "BOTTOM", locked: true, selected: true, sessionId: 4821, ...selection },
    },
  };
}

function fakeCore() {
  return new FakeBridge("main")
    .on("prepare_loadout", () => null)
    .on("refresh_reference", () => ({ data: RAW_PACK, etag: null }))
    .on("import_loadout", () => APPLIED)
    .install();
}

function mount(initial: CompanionState, enabled = true) {
  return renderHook(({ state, on }) => useLoadout(state, on), { initialProps: { state: initial, on: enabled } });
}

const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("loadout hook", () => {
  it("300 ms after a locked pick prepares, refreshes without the cache and imports; once per selection", async () => {
    const bridge = fakeCore();
    const hook = mount(stateOf());
    await wait(299);
    expect(bridge.calls).toEqual([]);
    expect(hook.result.current).toBe("");
    await wait(1);
    expect(bridge.calls.map((c) => c.command)).toEqual(["prepare_loadout", "refresh_reference", "import_loadout"]);
    expect(bridge.commands("prepare_loadout")).toEqual([{ sessionId: 4821, championId: 222 }]);
    expect(bridge.commands("refresh_reference")).toEqual([{ championId: 222, useCache: false }]);
    const [sent] = bridge.commands("import_loadout");
    expect(sent).toEqual({ sessionId: 4821, championId: 222, runes: RAW_PACK.builds[0].runes, spells: [4, 7] });
    expect(hook.result.current).toBe(APPLIED);
    // A later change clears the status and imports nothing for the same selection.
    hook.rerender({ state: stateOf({ selection: { position: "MIDDLE" } }), on: true });
    await wait(1000);
    expect(hook.result.current).toBe("");
    hook.rerender({ state: stateOf({ prefs: { autoRunes: false } }), on: true });
    await wait(1000);
    expect(bridge.commands("import_loadout")).toHaveLength(1);
    expect(bridge.commands("cache_reference")).toEqual([]);
  });

  it("a hovered champion starts nothing; locking it in starts the wait, and a change restarts it", async () => {
    const bridge = fakeCore();
    const hook = mount(stateOf({ selection: { selected: false, locked: false } }));
    await wait(1000);
    expect(bridge.calls).toEqual([]);
    hook.rerender({ state: stateOf({ selection: { locked: false } }), on: true });
    await wait(200);
    hook.rerender({ state: stateOf({ selection: { locked: false, position: "MIDDLE" } }), on: true });
    await wait(200);
    expect(bridge.calls).toEqual([]);
    await wait(100);
    expect(bridge.commands("prepare_loadout")).toHaveLength(1);
    expect(bridge.commands("import_loadout")[0]!.spells).toEqual([4, 14]);
  });

  it.each([
    ["outside champion select", { phase: "InProgress" }, ""],
    ["with both switches off", { prefs: { autoRunes: false, autoSpells: false } }, ""],
    ["with a champion but no session yet", { selection: { sessionId: 0 } }, WAITING_FOR_SESSION],
    ["with no session at all", { selection: { sessionId: undefined } }, WAITING_FOR_SESSION],
  ] as const)("%s it shows %j and imports nothing", async (_, inputs, text) => {
    const bridge = fakeCore();
    const hook = mount(stateOf(inputs as Inputs));
    await wait(1000);
    expect(bridge.calls).toEqual([]);
    expect(hook.result.current).toBe(text);
  });

  it("does nothing when disabled or outside the desktop shell", async () => {
    const bridge = fakeCore();
    const disabled = mount(stateOf(), false);
    await wait(1000);
    expect(disabled.result.current).toBe("");
    expect(bridge.calls).toEqual([]);
    disabled.unmount();
    delete window.__CORVANTIS__;
    const outside = mount(stateOf());
    await wait(1000);
    expect(outside.result.current).toBe("");
  });

  it("sends spells or runes as null as the switches say", async () => {
    const bridge = fakeCore();
    mount(stateOf({ prefs: { autoSpells: false } }));
    await wait(300);
    expect(bridge.commands("import_loadout")[0]).toMatchObject({ spells: null, runes: RAW_PACK.builds[0].runes });
  });

  it("shows the preparing text while waiting, and drops a late answer after a change", async () => {
    const bridge = fakeCore();
    const prepared = deferred<null>();
    bridge.on("prepare_loadout", () => prepared.promise);
    const hook = mount(stateOf());
    await wait(300);
    expect(hook.result.current).toBe(PREPARING);
    bridge.on("prepare_loadout", () => null);
    hook.rerender({ state: stateOf({ selection: { championId: 51 } }), on: true });
    expect(hook.result.current).toBe("");
    prepared.resolve(null);
    await wait(0);
    expect(bridge.commands("refresh_reference")).toEqual([]);
    await wait(300);
    // Champion 51 is not in this pack: the new attempt finds no loadout.
    expect(bridge.commands("refresh_reference")).toEqual([{ championId: 51, useCache: false }]);
    expect(hook.result.current).toBe(NO_LOADOUT);
  });

  it("no suitable build leaves the key unrecorded, so a later change tries again", async () => {
    const bridge = fakeCore();
    const hook = mount(stateOf({ queueId: 480 }));
    await wait(300);
    expect(hook.result.current).toBe(NO_LOADOUT);
    hook.rerender({ state: stateOf({ queueId: 420 }), on: true });
    await wait(300);
    expect(bridge.commands("prepare_loadout")).toHaveLength(2);
    expect(hook.result.current).toBe(APPLIED);
  });

  it.each<[string, Record<string, CommandHandler>, string]>([
    ["prepare fails with a text", { prepare_loadout: () => Promise.reject("Select a champion first.") }, "Select a champion first."],
    ["prepare fails otherwise", { prepare_loadout: () => Promise.reject(new Error("broken bridge")) }, LOADOUT_FAILED],
    ["refresh fails with a text", { refresh_reference: () => Promise.reject("Build service unreachable") }, "Build service unreachable"],
    ["refresh answers null", { refresh_reference: () => null }, REFERENCES_UNAVAILABLE],
    ["refresh answers no cached record", { refresh_reference: () => 7 }, LOADOUT_FAILED],
    ["import fails with a text", { import_loadout: () => Promise.reject("League client unavailable") }, "League client unavailable"],
    ["import answers no text", { import_loadout: () => ({ ok: true }) }, LOADOUT_FAILED],
  ])("%s: the status reads %j", async (_, handlers, text) => {
    const bridge = fakeCore();
    for (const [command, handler] of Object.entries(handlers)) bridge.on(command, handler);
    const hook = mount(stateOf());
    await wait(300);
    expect(hook.result.current).toBe(text);
  });

  it("a pack that fails the check shows the check's description", async () => {
    const bridge = fakeCore();
    bridge.on("refresh_reference", () => ({ data: { ...RAW_PACK, schemaVersion: 2 }, etag: null }));
    const hook = mount(stateOf());
    await wait(300);
    expect(hook.result.current).not.toBe("");
    expect(hook.result.current).not.toBe(LOADOUT_FAILED);
    expect(hook.result.current).not.toBe(PREPARING);
    expect(bridge.commands("import_loadout")).toEqual([]);
  });

  it("a failed import is not retried for the same selection", async () => {
    const bridge = fakeCore();
    bridge.on("import_loadout", () => Promise.reject("League client unavailable"));
    const hook = mount(stateOf());
    await wait(300);
    hook.rerender({ state: stateOf({ selection: { position: "MIDDLE" } }), on: true });
    await wait(1000);
    expect(bridge.commands("import_loadout")).toHaveLength(1);
    expect(hook.result.current).toBe("");
  });
});
