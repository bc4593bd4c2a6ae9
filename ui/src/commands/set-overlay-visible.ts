import { sendCommand } from "./send-command";

export function setOverlayVisible(visible: boolean): Promise<void> {
  return sendCommand("set_overlay_visible", { visible });
}
