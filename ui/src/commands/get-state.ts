import { invoke } from "../shell/bridge";
import { checkSnapshot, type CompanionState } from "../state/snapshot-schema";

export async function getState(): Promise<CompanionState> {
  const snapshot = checkSnapshot(await invoke("get_state"));
  if (!snapshot) throw new Error("The companion state answer failed its check");
  return snapshot;
}
