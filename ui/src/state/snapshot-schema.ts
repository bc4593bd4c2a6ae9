import { z } from "./zod";
import { integer, preferencesSchema, defaultPreferences } from "./preferences-schema";

export const AUGMENT_ID = /^mayhem-[0-9]+$/;
export const augmentChoicesSchema = z.array(z.string().regex(AUGMENT_ID)).max(3);

export const CONNECTIONS = ["waiting", "live", "unavailable"] as const;

export const liveStatsSchema = z.object({
  riotId: z.string(),
  championName: z.string(),
  championKey: z.string(),
  position: z.string(),
  mapNumber: integer,
  level: z.number(),
  kills: z.number(),
  deaths: z.number(),
  assists: z.number(),
  cs: z.number(),
  gold: z.number(),
  vision: z.number(),
  gameTime: z.number(),
  gameMode: z.string(),
  health: z.number(),
  maxHealth: z.number(),
});

export const gameContextSchema = z.object({
  championId: integer,
  position: z.string(),
  locked: z.boolean(),
  selected: z.boolean().optional(),
  sessionId: integer.optional(),
});

export const clientStatusSchema = z.object({
  connected: z.boolean(),
  phase: z.string(),
  queueId: integer,
  gameMode: z.string().optional(),
  mapId: integer.optional(),
  selection: gameContextSchema.nullable(),
});

export const companionStateSchema = z.object({
  revision: z.number(),
  preferences: preferencesSchema,
  connection: z.enum(CONNECTIONS),
  live: liveStatsSchema.nullable(),
  client: clientStatusSchema,
  augmentChoices: augmentChoicesSchema,
  preview: z.boolean(),
  referencePinned: z.boolean(),
  visible: z.boolean(),
  editing: z.boolean(),
  shortcutError: z.boolean(),
  settingsError: z.boolean(),
});

export type LiveStats = z.infer<typeof liveStatsSchema>;
export type GameContext = z.infer<typeof gameContextSchema>;
export type ClientStatus = z.infer<typeof clientStatusSchema>;
export type CompanionState = z.infer<typeof companionStateSchema>;

// The checked snapshot, or undefined when any rule is broken (the snapshot is refused whole).
export function checkSnapshot(value: unknown): CompanionState | undefined {
  const result = companionStateSchema.safeParse(value);
  return result.success ? result.data : undefined;
}

export function initialState(): CompanionState {
  return {
    revision: 0,
    preferences: defaultPreferences(),
    connection: "waiting",
    live: null,
    client: { connected: false, phase: "", queueId: 0, selection: null },
    augmentChoices: [],
    preview: false,
    referencePinned: false,
    visible: false,
    editing: false,
    shortcutError: false,
    settingsError: false,
  };
}
