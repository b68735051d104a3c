import { invoke } from "./invoke.ts";

/** Starts the program again (the process service's restart); rejects with the host's error. */
export async function restartApp(): Promise<void> {
  await invoke("process", "restart");
}
