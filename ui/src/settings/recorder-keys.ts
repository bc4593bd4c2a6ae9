import { hotkeysSchema, type Hotkeys } from "../state/preferences-schema";

export type HotkeyAction = keyof Hotkeys;

export const WINDOWS_KEY_MESSAGE = "Use Ctrl or Alt instead of the Windows key.";
export const FALLBACK_MESSAGE = "Choose another shortcut.";
export const DEFAULT_HOTKEYS: Hotkeys = { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Ctrl+Shift+A" };

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "AltGraph"]);
// WebKitGTK names the Windows key "Super" (Chromium says "Meta"); Hyper sits on the same key on
// some X keymaps.
const WINDOWS_KEYS = new Set(["Meta", "OS", "Super", "Hyper"]);
const WINDOWS_CODES = new Set(["MetaLeft", "MetaRight", "OSLeft", "OSRight"]);

export function isWindowsKey(press: Pick<KeyPress, "key" | "code">): boolean {
  return WINDOWS_KEYS.has(press.key) || WINDOWS_CODES.has(press.code);
}

// The name comes from the physical key, so Shift+1 still gives "1" whatever the layout prints.
export function keyName(code: string): string | undefined {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return /^F([1-9]|1[0-2])$/.test(code) ? code : undefined;
}

export function combination(press: KeyPress): string {
  const parts = [press.ctrlKey && "Ctrl", press.altKey && "Alt", press.shiftKey && "Shift", keyName(press.code)];
  return parts.filter((p): p is string => typeof p === "string" && p !== "").join("+");
}

export type RecorderStep =
  | { kind: "stop" }
  | { kind: "ignore" }
  | { kind: "refuse"; message: string }
  | { kind: "save"; hotkeys: Hotkeys };

// What one key press does while a row records. windowsHeld: a Windows key went down and has not
// come up, which WebKitGTK does not tell through metaKey on the keys pressed with it.
export function recorderStep(
  press: KeyPress,
  action: HotkeyAction,
  stored: Hotkeys,
  saving: boolean,
  windowsHeld = false,
): RecorderStep {
  if (press.key === "Escape") return { kind: "stop" };
  if (saving || MODIFIER_KEYS.has(press.key) || isWindowsKey(press)) return { kind: "ignore" };
  const checked = hotkeysSchema.safeParse({ ...stored, [action]: combination(press) });
  if (!checked.success) return { kind: "refuse", message: checked.error.issues[0]?.message ?? FALLBACK_MESSAGE };
  if (press.metaKey || windowsHeld) return { kind: "refuse", message: WINDOWS_KEY_MESSAGE };
  return { kind: "save", hotkeys: checked.data };
}

// The core's sentence when the failure carries one.
export function failureText(reason: unknown, fallback: string): string {
  return typeof reason === "string" && reason !== "" ? reason : fallback;
}
