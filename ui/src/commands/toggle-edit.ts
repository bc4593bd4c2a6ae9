import { sendCommand } from "./send-command";

// Flips the overlay's edit mode; the core's next snapshot shows the result.
export function toggleEdit(): Promise<void> {
  return sendCommand("toggle_edit");
}
