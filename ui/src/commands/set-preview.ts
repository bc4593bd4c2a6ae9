import { sendCommand } from "./send-command";

export function setPreview(enabled: boolean): Promise<void> {
  return sendCommand("set_preview", { enabled });
}
