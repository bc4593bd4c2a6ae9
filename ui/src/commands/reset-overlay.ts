import { sendCommand } from "./send-command";

export function resetOverlay(): Promise<void> {
  return sendCommand("reset_overlay");
}
