import { z } from "./zod";
import { hotkeyProblems } from "./hotkey-rules";

export const integer = z.number().refine(Number.isSafeInteger, "Expected an integer");
export const positiveInteger = integer.refine((n) => n > 0, "Expected an integer above 0");

export const hotkeysSchema = z
  .object({ toggle: z.string(), edit: z.string(), augments: z.string() })
  .superRefine((hotkeys, ctx) => {
    for (const message of hotkeyProblems(hotkeys)) ctx.addIssue({ code: "custom", message });
  });

export const QUEUES = [420, 450, 2400] as const;
export const CLOSE_BEHAVIORS = ["ask", "tray", "quit"] as const;

const preferenceFields = {
  opacity: z.number().min(0.65).max(1),
  scale: z.number().min(0.8).max(1.3),
  showStats: z.boolean(),
  showBuild: z.boolean(),
  showLogo: z.boolean(),
  autoShow: z.boolean(),
  autoRunes: z.boolean(),
  autoSpells: z.boolean(),
  followChampion: z.boolean(),
  hotkeys: hotkeysSchema,
  minimizeToTray: z.boolean(),
  closeBehavior: z.enum(CLOSE_BEHAVIORS),
  championId: positiveInteger,
  queueId: z.literal(QUEUES),
  position: z.string().max(16),
};

export const preferencesSchema = z.object(preferenceFields);
// A partial change: every key optional, each checked by the same rule.
export const preferencesPatchSchema = z.object(preferenceFields).partial();

export type Preferences = z.infer<typeof preferencesSchema>;
export type PreferencesPatch = z.infer<typeof preferencesPatchSchema>;
export type Hotkeys = Preferences["hotkeys"];

export const PREFERENCE_KEYS = Object.keys(preferenceFields) as (keyof Preferences)[];

export function defaultPreferences(): Preferences {
  return {
    opacity: 0.94,
    scale: 1,
    showStats: true,
    showBuild: true,
    showLogo: true,
    autoShow: true,
    autoRunes: true,
    autoSpells: true,
    followChampion: true,
    hotkeys: { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Ctrl+Shift+A" },
    minimizeToTray: false,
    closeBehavior: "ask",
    championId: 222,
    queueId: 420,
    position: "BOTTOM",
  };
}
