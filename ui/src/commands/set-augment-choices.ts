import { sendCommand } from "./send-command";

export function setAugmentChoices(ids: string[]): Promise<void> {
  return sendCommand("set_augment_choices", { ids });
}
