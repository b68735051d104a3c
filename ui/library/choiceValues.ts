// Option values of the library's drop-down lists. A tag or a folder id can be any text, "all"
// included, so each real entry carries a prefix and the entries standing for "every ..." or
// "none" are the only values without one: no tag or id can be mistaken for them.

const tagPrefix = "tag:";
const folderPrefix = "folder:";

/** The tag choice's entry for "all tags" (no tag condition). */
export const allTagsValue = "all";
/** The folder choice's entry for every folder. */
export const allFoldersValue = "all";
/** The entry for "no folder". */
export const noFolderValue = "none";

export function tagChoiceValue(tag: string | null): string {
  return tag === null ? allTagsValue : tagPrefix + tag;
}

export function tagFromChoice(value: string): string | null {
  return value.startsWith(tagPrefix) ? value.slice(tagPrefix.length) : null;
}

export function folderChoiceValue(folder: "all" | string | null): string {
  if (folder === null) return noFolderValue;
  return folder === "all" ? allFoldersValue : folderPrefix + folder;
}

/** "all", a folder id, or null for no folder. */
export function folderFromChoice(value: string): "all" | string | null {
  if (value.startsWith(folderPrefix)) return value.slice(folderPrefix.length);
  return value === allFoldersValue ? "all" : null;
}
