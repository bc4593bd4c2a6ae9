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

function splitShortcut(text: string): { modifiers: string[]; key: string } {
  const modifiers = text.split("+");
  const key = modifiers.pop() ?? "";
  return { modifiers, key };
}

export function breaksShortcutForm(text: string): boolean {
  if (text.length > MAX_SHORTCUT_LENGTH) return true;
  const { modifiers, key } = splitShortcut(text);
  if (!KEYS.has(key)) return true;
  if (!modifiers.some((m) => m === "Ctrl" || m === "Alt")) return true;
  if (modifiers.some((m) => !MODIFIERS.has(m))) return true;
  return new Set(modifiers).size !== modifiers.length;
}

// Modifiers in code-unit order (Alt, Ctrl, Shift), then the key.
export function normalShortcut(text: string): string {
  const { modifiers, key } = splitShortcut(text);
  const sorted = [...modifiers].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [...sorted, key].join("+");
}

// Messages in the order they are shown: one per breaking text, then the duplicate rule.
export function hotkeyProblems(hotkeys: HotkeyTexts): string[] {
  const texts = [hotkeys.toggle, hotkeys.edit, hotkeys.augments];
  const problems = texts.filter(breaksShortcutForm).map(() => SHORTCUT_FORM_MESSAGE);
  if (new Set(texts.map(normalShortcut)).size !== texts.length) problems.push(SHORTCUT_DUPLICATE_MESSAGE);
  return problems;
}
