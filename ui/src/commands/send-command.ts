import { browserPreview } from "../preview/browser-preview";
import { insideShell, invoke } from "../shell/bridge";

export type CommandArgs = Record<string, unknown>;

// Carries out a command for its effect only: the answer value is dropped.
export async function sendCommand(command: string, args: CommandArgs = {}): Promise<void> {
  if (insideShell()) {
    await invoke(command, args);
    return;
  }
  await browserPreview().send(command, args);
}
