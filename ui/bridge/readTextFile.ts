import { invoke } from "./invoke.ts";

/**
 * Reads the whole file at `path` (one admitted by a dialog during this run) as UTF-8 text:
 * a leading byte-order mark is dropped and a malformed sequence becomes U+FFFD.
 */
export async function readTextFile(path: string): Promise<string> {
  const bytes = await invoke("fs", "read-text", { path });
  const isBuffer = Object.prototype.toString.call(bytes) === "[object ArrayBuffer]";
  if (!isBuffer && !ArrayBuffer.isView(bytes)) {
    throw "read-text answered without file bytes";
  }
  return new TextDecoder("utf-8").decode(bytes as ArrayBuffer | ArrayBufferView);
}
