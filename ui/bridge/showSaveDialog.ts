import { invoke } from "./invoke.ts";

/** A file type offered by a dialog; extensions are written without the dot. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  /** A bare file name, without a folder. */
  defaultPath: string;
  filters: DialogFilter[];
}

/** The system's save dialog: the chosen path, or null when the user cancelled. */
export async function showSaveDialog(options: SaveDialogOptions): Promise<string | null> {
  const path = await invoke("dialog", "save", { options });
  return typeof path === "string" && path !== "" ? path : null;
}
