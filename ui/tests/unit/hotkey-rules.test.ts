import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  breaksShortcutForm,
  hotkeyProblems,
  normalShortcut,
  SHORTCUT_DUPLICATE_MESSAGE as DUPLICATE,
  SHORTCUT_FORM_MESSAGE as FORM,
} from "../../src/state/hotkey-rules";
import { defaultPreferences, hotkeysSchema } from "../../src/state/preferences-schema";

const DEFAULTS = defaultPreferences().hotkeys;

describe("shortcut text rules", () => {
  const cases: { name: string; toggle?: string; edit?: string; augments?: string; problems: string[] }[] = [
    { name: "the defaults pass", problems: [] },
    { name: "Alt with a number passes", toggle: "Alt+7", problems: [] },
    { name: "a function key passes", toggle: "Ctrl+Shift+F12", problems: [] },
    { name: "all three modifiers pass", toggle: "Shift+Alt+Ctrl+Q", problems: [] },
    { name: "Shift alone is not enough", toggle: "Shift+K", problems: [FORM] },
    { name: "no modifier at all", toggle: "K", problems: [FORM] },
    { name: "F13 is no key", toggle: "Ctrl+F13", problems: [FORM] },
    { name: "F0 is no key", toggle: "Ctrl+F0", problems: [FORM] },
    { name: "a lower-case key", toggle: "Ctrl+k", problems: [FORM] },
    { name: "a lower-case modifier", toggle: "ctrl+K", problems: [FORM] },
    { name: "a repeated modifier", toggle: "Ctrl+Ctrl+K", problems: [FORM] },
    { name: "an unknown modifier", toggle: "Ctrl+Meta+K", problems: [FORM] },
    { name: "a trailing plus leaves an empty key", toggle: "Ctrl+", problems: [FORM] },
    { name: "a space around the plus", toggle: "Ctrl + K", problems: [FORM] },
    { name: "the empty text", toggle: "", problems: [FORM] },
    {
      name: "one message per breaking text, in order",
      toggle: "Shift+K",
      augments: "Ctrl+k",
      problems: [FORM, FORM],
    },
    { name: "the same text twice", toggle: "Ctrl+Shift+E", problems: [DUPLICATE] },
    { name: "modifier order does not matter for the duplicate rule", toggle: "Alt+Ctrl+K", edit: "Ctrl+Alt+K", problems: [DUPLICATE] },
    { name: "form messages come before the duplicate message", toggle: "Shift+K", edit: "Ctrl+J", augments: "Alt+Ctrl+J", problems: [FORM] },
    {
      name: "a broken text that repeats another counts as a duplicate too",
      toggle: "Shift+K",
      edit: "Shift+K",
      problems: [FORM, FORM, DUPLICATE],
    },
  ];

  it.each(cases)("$name", ({ toggle, edit, augments, problems }) => {
    const hotkeys = { toggle: toggle ?? DEFAULTS.toggle, edit: edit ?? DEFAULTS.edit, augments: augments ?? DEFAULTS.augments };
    expect(hotkeyProblems(hotkeys)).toEqual(problems);
    const parsed = hotkeysSchema.safeParse(hotkeys);
    expect(parsed.success).toBe(problems.length === 0);
    if (!parsed.success) expect(parsed.error.issues.map((i) => i.message)).toEqual(problems);
  });

  it.each([
    { text: "Shift+Ctrl+Alt+K", normal: "Alt+Ctrl+Shift+K" },
    { text: "Ctrl+Alt+K", normal: "Alt+Ctrl+K" },
    { text: "Ctrl+Shift+O", normal: "Ctrl+Shift+O" },
  ])("the normal form of $text is $normal", ({ text, normal }) => {
    expect(normalShortcut(text)).toBe(normal);
  });
});

// The same table drives the program's tests (tests/unit/core/preference_rules_test.cpp): a text
// one side accepts and the other refuses would make the pages refuse every snapshot.
const SHARED_TABLE = join(__dirname, "../../../tests/fixtures/shortcut-texts.json");
const sharedTexts: { text: string; accepted: boolean }[] = JSON.parse(readFileSync(SHARED_TABLE, "utf8")).texts;

describe("shortcut texts shared with the program", () => {
  it("has texts", () => expect(sharedTexts.length).toBeGreaterThan(0));

  it.each(sharedTexts)("'$text' accepted: $accepted", ({ text, accepted }) => {
    expect(breaksShortcutForm(text)).toBe(!accepted);
    const parsed = hotkeysSchema.safeParse({ toggle: text, edit: "Alt+F11", augments: "Alt+F12" });
    expect(parsed.success).toBe(accepted);
  });
});
