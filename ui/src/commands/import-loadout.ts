import type { ReferenceBuild } from "../reference/pack-schema";
import { invoke } from "../shell/bridge";
import { z } from "../state/zod";

export interface LoadoutImport {
  sessionId: number;
  championId: number;
  runes: NonNullable<ReferenceBuild["runes"]> | null;
  spells: NonNullable<ReferenceBuild["spells"]> | null;
}

const answerSchema = z.string();

// Writes the chosen runes and spells into the League client; answers the status to show.
export async function importLoadout(loadout: LoadoutImport): Promise<string> {
  return answerSchema.parse(await invoke("import_loadout", { ...loadout }));
}
