import { invoke } from "../shell/bridge";
import { z } from "../state/zod";

export const availableUpdateSchema = z.object({
  version: z.string(),
  notes: z.string().nullable().optional().transform((notes) => notes ?? null),
});
export const checkUpdateAnswerSchema = availableUpdateSchema.nullable();

export type AvailableUpdate = z.output<typeof availableUpdateSchema>;

// The update the core found, or null when the program is up to date.
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  return checkUpdateAnswerSchema.parse(await invoke("check_update"));
}
