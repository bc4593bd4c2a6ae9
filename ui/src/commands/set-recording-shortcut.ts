import { sendCommand } from "./send-command";

// While enabled the core ignores its global shortcuts, so the keys being recorded don't fire them.
export function setRecordingShortcut(enabled: boolean): Promise<void> {
  return sendCommand("set_recording_shortcut", { enabled });
}
