import { invoke } from "../shell/bridge";

export type CloseChoice = "quit" | "tray";

export async function closeCompanion(choice: CloseChoice, remember: boolean): Promise<void> {
  await invoke("close_companion", { choice, remember });
}
