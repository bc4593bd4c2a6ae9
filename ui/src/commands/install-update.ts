import { invoke } from "../shell/bridge";

// Resolves once the core has handed over to its installer; rejects with the core's sentence.
export async function installUpdate(): Promise<void> {
  await invoke("install_update");
}
