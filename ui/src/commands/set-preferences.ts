import type { PreferencesPatch } from "../state/preferences-schema";
import { sendCommand } from "./send-command";

// The patch carries only the keys that change; pinReference is sent only when a pin is given.
export function savePreferences(patch: PreferencesPatch, pin?: boolean): Promise<void> {
  return sendCommand("set_preferences", pin === undefined ? { patch } : { patch, pinReference: pin });
}
