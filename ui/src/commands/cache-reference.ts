import { invoke } from "../shell/bridge";
import type { Cached } from "./cached-schema";

export async function cacheReference(championId: number, reference: Cached): Promise<void> {
  await invoke("cache_reference", { championId, reference });
}
