import { invoke } from "../shell/bridge";
import { cachedOrNullSchema, type Cached } from "./cached-schema";

export async function refreshReference(championId: number, useCache: boolean): Promise<Cached | null> {
  return cachedOrNullSchema.parse(await invoke("refresh_reference", { championId, useCache }));
}
