import { describe, expect, it } from "vitest";
import { BrowserPreview, UNKNOWN_COMMAND } from "../../src/preview/browser-preview";
import { loadStoredPreferences, PREVIEW_PREFERENCES_KEY } from "../../src/preview/stored-preferences";
import { defaultPreferences } from "../../src/state/preferences-schema";
import type { CompanionState } from "../../src/state/snapshot-schema";

function preview() {
  const received: CompanionState[] = [];
  const p = new BrowserPreview(window.localStorage);
  p.subscribe((s) => received.push(s));
  return { p, received };
}

describe("browser preview commands", () => {
  type Case = {
    name: string;
    command: string;
    args?: Record<string, unknown>;
    before?: Partial<CompanionState>;
    expect: Partial<CompanionState>;
  };
  const cases: Case[] = [
    { name: "set_preview on", command: "set_preview", args: { enabled: true }, expect: { preview: true } },
    { name: "set_overlay_visible on", command: "set_overlay_visible", args: { visible: true }, expect: { visible: true } },
    { name: "set_overlay_visible off", command: "set_overlay_visible", args: { visible: false }, before: { visible: true }, expect: { visible: false } },
    { name: "toggle_edit turns editing on and shows the overlay", command: "toggle_edit", expect: { editing: true, visible: true } },
    { name: "toggle_edit turns editing off and keeps it shown", command: "toggle_edit", before: { editing: true, visible: true }, expect: { editing: false, visible: true } },
    { name: "open_augments", command: "open_augments", expect: { visible: true, editing: true } },
    { name: "reset_overlay changes only the revision", command: "reset_overlay", before: { visible: true }, expect: { visible: true, editing: false } },
    { name: "set_augment_choices", command: "set_augment_choices", args: { ids: ["mayhem-3", "mayhem-44"] }, expect: { augmentChoices: ["mayhem-3", "mayhem-44"] } },
    {
      name: "set_preferences with a pin",
      command: "set_preferences",
      args: { patch: { opacity: 0.7 }, pinReference: true },
      expect: { referencePinned: true },
    },
    {
      name: "set_preferences with a pin that is no boolean leaves the pin",
      command: "set_preferences",
      args: { patch: { opacity: 0.7 }, pinReference: "yes" },
      before: { referencePinned: true },
      expect: { referencePinned: true },
    },
    {
      name: "set_preferences keeps augments when champion and queue stay",
      command: "set_preferences",
      args: { patch: { position: "TOP", championId: 222 } },
      before: { augmentChoices: ["mayhem-1"] },
      expect: { augmentChoices: ["mayhem-1"] },
    },
    {
      name: "set_preferences clears augments when the champion changes",
      command: "set_preferences",
      args: { patch: { championId: 51 } },
      before: { augmentChoices: ["mayhem-1"] },
      expect: { augmentChoices: [] },
    },
    {
      name: "set_preferences clears augments when the queue changes",
      command: "set_preferences",
      args: { patch: { queueId: 2400 } },
      before: { augmentChoices: ["mayhem-1"] },
      expect: { augmentChoices: [] },
    },
  ];

  it.each(cases)("$name raises the revision once and tells the acceptors", async ({ command, args, before, expect: wanted }) => {
    const { p, received } = preview();
    (p as any).state = { ...p.current(), ...before };
    const start = p.current().revision;
    await p.send(command, args);
    expect(p.current()).toMatchObject({ ...wanted, revision: start + 1 });
    expect(received).toEqual([p.current()]);
  });

  it("set_recording_shortcut changes nothing and tells nobody", async () => {
    const { p, received } = preview();
    const before = p.current();
    await p.send("set_recording_shortcut", { enabled: true });
    expect(p.current()).toBe(before);
    expect(received).toEqual([]);
  });

  it("stores the new preferences, which the next page load reads", async () => {
    const { p } = preview();
    await p.send("set_preferences", { patch: { championId: 51, opacity: 0.8 } });
    expect(p.current().preferences).toMatchObject({ championId: 51, opacity: 0.8, scale: 1 });
    expect(new BrowserPreview(window.localStorage).current().preferences).toEqual(p.current().preferences);
  });

  const refused: { name: string; command: string; args?: Record<string, unknown>; reason?: unknown }[] = [
    { name: "a queue of 440", command: "set_preferences", args: { patch: { queueId: 440 } } },
    { name: "an opacity above 1", command: "set_preferences", args: { patch: { opacity: 1.2, scale: 1.1 } } },
    { name: "a broken shortcut", command: "set_preferences", args: { patch: { hotkeys: { toggle: "Shift+K", edit: "Ctrl+E", augments: "Ctrl+A" } } } },
    { name: "no patch", command: "set_preferences", args: {} },
    { name: "four augments", command: "set_augment_choices", args: { ids: ["mayhem-1", "mayhem-2", "mayhem-3", "mayhem-4"] } },
    { name: "a bad augment id", command: "set_augment_choices", args: { ids: ["mayhem-x"] } },
    { name: "an unknown command", command: "install_update", reason: UNKNOWN_COMMAND },
    { name: "get_state, which only the core answers", command: "get_state", reason: UNKNOWN_COMMAND },
  ];

  it.each(refused)("refuses $name before anything changes", async ({ command, args, reason }) => {
    const { p, received } = preview();
    await p.send("set_preferences", { patch: { opacity: 0.9 } });
    const stored = window.localStorage.getItem(PREVIEW_PREFERENCES_KEY);
    const before = p.current();
    received.length = 0;
    const outcome = p.send(command, args);
    if (reason === undefined) await expect(outcome).rejects.toBeDefined();
    else await expect(outcome).rejects.toBe(reason);
    expect(p.current()).toBe(before);
    expect(received).toEqual([]);
    expect(window.localStorage.getItem(PREVIEW_PREFERENCES_KEY)).toBe(stored);
  });
});

describe("stored preview preferences at page load", () => {
  const defaults = defaultPreferences();
  const cases: { name: string; stored: string | null; wanted: object }[] = [
    { name: "no entry", stored: null, wanted: defaults },
    { name: "bad JSON", stored: "{opacity: 0.8", wanted: defaults },
    { name: "JSON that is no object", stored: "[0.8]", wanted: defaults },
    { name: "JSON null", stored: "null", wanted: defaults },
    { name: "partial keys laid over the defaults", stored: JSON.stringify({ opacity: 0.8, championId: 51 }), wanted: { ...defaults, opacity: 0.8, championId: 51 } },
    { name: "an out-of-range opacity", stored: JSON.stringify({ opacity: 2 }), wanted: defaults },
    { name: "one bad key spoils the good ones", stored: JSON.stringify({ scale: 1.2, queueId: 440 }), wanted: defaults },
    { name: "unknown keys are dropped", stored: JSON.stringify({ scale: 1.2, theme: "light" }), wanted: { ...defaults, scale: 1.2 } },
  ];
  it.each(cases)("$name", ({ stored, wanted }) => {
    if (stored !== null) window.localStorage.setItem(PREVIEW_PREFERENCES_KEY, stored);
    expect(loadStoredPreferences(window.localStorage)).toEqual(wanted);
    expect(new BrowserPreview(window.localStorage).current().preferences).toEqual(wanted);
  });

  it("keeps the defaults when storage itself throws", () => {
    const broken = { getItem: () => { throw new Error("SecurityError"); } } as unknown as Storage;
    expect(loadStoredPreferences(broken)).toEqual(defaults);
  });
});
