import { defaultPreferences } from "../../src/state/preferences-schema";

// A snapshot as the core writes it: every member present, reals with their values.
export function sampleSnapshot(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    revision: 4,
    preferences: defaultPreferences(),
    connection: "live",
    live: {
      riotId: "Player#EUW",
      championName: "Jinx",
      championKey: "Jinx",
      position: "BOTTOM",
      mapNumber: 11,
      level: 9,
      kills: 3,
      deaths: 1,
      assists: 4,
      cs: 112,
      gold: 2500.0,
      vision: 11.5,
      gameTime: 812.25,
      gameMode: "CLASSIC",
      health: 640.0,
      maxHealth: 1020.0,
    },
    client: {
      connected: true,
      phase: "InProgress",
      queueId: 420,
      gameMode: "CLASSIC",
      mapId: 11,
      selection: { championId: 222, position: "BOTTOM", locked: true, selected: true, sessionId: 77 },
    },
    augmentChoices: ["mayhem-12"],
    preview: false,
    referencePinned: false,
    visible: true,
    editing: false,
    shortcutError: false,
    settingsError: false,
    ...overrides,
  };
}
