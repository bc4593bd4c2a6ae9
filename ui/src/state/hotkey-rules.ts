export const SHORTCUT_FORM_MESSAGE = "Use Ctrl or Alt with a letter, number, or function key";
export const SHORTCUT_DUPLICATE_MESSAGE = "Choose a different shortcut for each action";

const MAX_SHORTCUT_LENGTH = 40;
const KEYS = new Set<string>([
  ..."ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
]);
const MODIFIERS = new Set(["Ctrl", "Alt", "Shift"]);

export interface HotkeyTexts {
  toggle: string;
  edit: string;
  augments: string;
}

// The normal form of a shortcut text, or undefined when the text breaks the form rule.
export function normalShortcut(text: string): string | undefined {
  if (text.length > MAX_SHORTCUT_LENGTH) return undefined;
  const pieces = text.split("+");
  const key = pieces.pop() ?? "";
  if (!KEYS.has(key)) return undefined;
  if (!pieces.some((m) => m === "Ctrl" || m === "Alt")) return undefined;
  if (pieces.some((m) => !MODIFIERS.has(m))) return undefined;
  if (new Set(pieces).size !== pieces.length) return undefined;
  // Code-unit order, which puts Alt before Ctrl before Shift.
  const sorted = [...pieces].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [...sorted, key].join("+");
}

// Messages in the order they are shown: one per breaking text, then the duplicate rule.
export function hotkeyProblems(hotkeys: HotkeyTexts): string[] {
  const problems: string[] = [];
  const forms: (string | undefined)[] = [];
  for (const text of [hotkeys.toggle, hotkeys.edit, hotkeys.augments]) {
    const form = normalShortcut(text);
    if (form === undefined) problems.push(SHORTCUT_FORM_MESSAGE);
    forms.push(form);
  }
  // A text without a normal form is compared as written, so three identical broken texts
  // still count as the same shortcut.
  const compared = forms.map((form, i) => form ?? `\u0000${[hotkeys.toggle, hotkeys.edit, hotkeys.augments][i]}`);
  if (new Set(compared).size !== compared.length) problems.push(SHORTCUT_DUPLICATE_MESSAGE);
  return problems;
}
