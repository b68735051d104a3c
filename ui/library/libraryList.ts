import { trimWhiteSpace, whiteSpaceSet } from "../qr-model/whiteSpace.ts";
import type { Folder, LibraryFilter, LibraryItem } from "./libraryRecords.ts";

/** One group of the library list: a folder's items, or (folder null) the items in no folder. */
export interface FolderGroup {
  folder: Folder | null;
  items: LibraryItem[];
}

/** The items that pass the filter, in their given order. */
export function filterItems(items: readonly LibraryItem[], filter: LibraryFilter): LibraryItem[] {
  const query = trimWhiteSpace(filter.query).toLowerCase();
  const { folder, tag, archived } = filter;
  return items.filter(
    (item) =>
      item.archived === archived &&
      (folder === "all" || item.folderId === folder) &&
      (tag === null || item.tags.includes(tag)) &&
      (query === "" ||
        item.name.toLowerCase().includes(query) ||
        item.tags.some((t) => t.includes(query))),
  );
}

/** Every tag of the items, once each, sorted by UTF-16 code unit. */
export function allTags(items: readonly LibraryItem[]): string[] {
  const tags = new Set<string>();
  for (const item of items) for (const tag of item.tags) tags.add(tag);
  return [...tags].sort();
}

const innerWhiteSpace = new RegExp(`[${whiteSpaceSet}]+`, "g");

/** The tags written in a comma-separated text: trimmed, blanks collapsed, lower-case, unique, sorted. */
export function parseTags(text: string): string[] {
  const tags = new Set<string>();
  for (const piece of text.split(",")) {
    const tag = trimWhiteSpace(piece).replace(innerWhiteSpace, " ").toLowerCase();
    if (tag !== "") tags.add(tag);
  }
  return [...tags].sort();
}

export function formatTags(tags: readonly string[]): string {
  return tags.join(", ");
}

/** The base, or the base with the smallest number from 2 up that no item's name holds. */
export function uniqueName(base: string, items: readonly LibraryItem[]): string {
  const names = new Set(items.map((item) => item.name));
  if (!names.has(base)) return base;
  let n = 2;
  while (names.has(`${base} ${n}`)) n++;
  return `${base} ${n}`;
}

let collator: Intl.Collator | undefined;

/**
 * One group per folder, by name in the user's locale, each holding its items in their order,
 * then the items in no folder (or in a folder that no longer exists). That last group is left
 * out when it is empty, unless there are no folders at all.
 */
export function groupByFolder(
  items: readonly LibraryItem[],
  folders: readonly Folder[],
): FolderGroup[] {
  collator ??= new Intl.Collator();
  const compare = collator.compare;
  const sorted = folders.slice().sort((a, b) => compare(a.name, b.name));
  const groups = new Map<string, FolderGroup>();
  for (const folder of sorted) {
    if (!groups.has(folder.id)) groups.set(folder.id, { folder, items: [] });
  }
  const loose: LibraryItem[] = [];
  for (const item of items) {
    const group = item.folderId === null ? undefined : groups.get(item.folderId);
    if (group) group.items.push(item);
    else loose.push(item);
  }
  const result = [...groups.values()];
  if (loose.length > 0 || folders.length === 0) result.push({ folder: null, items: loose });
  return result;
}
