import { defaultPreferences, preferencesSchema, type Preferences } from "../state/preferences-schema";

export const PREVIEW_PREFERENCES_KEY = "corvantis.companion.preview.preferences";

// The stored keys laid over the defaults; any failure (no entry, bad JSON, a broken rule, no
// storage at all) keeps the defaults without a word.
export function loadStoredPreferences(storage: Storage | undefined): Preferences {
  try {
    const text = storage?.getItem(PREVIEW_PREFERENCES_KEY);
    if (text == null) return defaultPreferences();
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return defaultPreferences();
    const result = preferencesSchema.safeParse({ ...defaultPreferences(), ...stored });
    return result.success ? result.data : defaultPreferences();
  } catch {
    return defaultPreferences();
  }
}

export function storePreferences(storage: Storage | undefined, preferences: Preferences): void {
  try {
    storage?.setItem(PREVIEW_PREFERENCES_KEY, JSON.stringify(preferences));
  } catch {
    // A full or blocked storage only costs the preview its memory across reloads.
  }
}
