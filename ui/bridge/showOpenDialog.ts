import { invoke } from "./invoke.ts";
import type { DialogFilter } from "./showSaveDialog.ts";

/** One existing file of the offered types, or one folder. */
export type OpenDialogOptions = { filters: DialogFilter[] } | { directory: true };

/**
 * The system's open dialog: the chosen file's or folder's path, or null when the user cancelled.
 * A chosen folder admits its direct children for reading and writing.
 */
export async function showOpenDialog(options: OpenDialogOptions): Promise<string | null> {
  const path = await invoke("dialog", "open", { options });
  return typeof path === "string" && path !== "" ? path : null;
}
