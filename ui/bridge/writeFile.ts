import { invoke } from "./invoke.ts";

/**
 * Writes the whole file at `path` (one chosen in a dialog during this run): a missing file is
 * created, an existing one replaced. The bytes travel raw, the path as a percent-encoded header.
 */
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("fs", "write", bytes, { path: encodeURIComponent(path) });
}
