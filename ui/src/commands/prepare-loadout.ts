import { invoke } from "../shell/bridge";
import { z } from "../state/zod";

const answerSchema = z.null();

// Has the core record the client's current rune page and spells for this selection.
export async function prepareLoadout(sessionId: number, championId: number): Promise<void> {
  answerSchema.parse(await invoke("prepare_loadout", { sessionId, championId }));
}
