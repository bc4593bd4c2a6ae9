import { invoke } from "../shell/bridge";
import { cachedOrNullSchema, type Cached } from "./cached-schema";

export async function cachedReference(championId: number): Promise<Cached | null> {
  return cachedOrNullSchema.parse(await invoke("cached_reference", { championId }));
}
