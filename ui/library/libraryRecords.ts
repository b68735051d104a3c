import type { Payload, PayloadKind } from "../qr-model/payload.ts";
import type { Style } from "../qr-model/style.ts";

/** One saved design. */
export interface LibraryItem {
  /** A random version-4 UUID, made at creation; never changes. */
  id: string;
  name: string;
  /** The folder that holds the item; null: in no folder. */
  folderId: string | null;
  /** The kind of `payload`, kept beside it in its own column. */
  kind: PayloadKind;
  payload: Payload;
  style: Style;
  archived: boolean;
  /** Unique, lower-case, sorted by UTF-16 code unit. */
  tags: string[];
  /** Milliseconds since the Unix epoch; never changes. */
  createdAt: number;
  /** Milliseconds since the Unix epoch; set at creation and on every update. */
  updatedAt: number;
}

/** A sorted copy, newest `updatedAt` first; equal times keep their order. */
export function sortByUpdatedAt(items: readonly LibraryItem[]): LibraryItem[] {
  return items.slice().sort((a, b) => b.updatedAt - a.updatedAt);
}

/** A folder names no items: each item names its folder. */
export interface Folder {
  id: string;
  name: string;
  createdAt: number;
}

/** What the library list shows. */
export interface LibraryFilter {
  /** "all": every folder; a folder id: that folder only; null: the items in no folder. */
  folder: "all" | string | null;
  /** null: no tag condition; else only the items carrying this tag. */
  tag: string | null;
  /** As typed; trimmed and lower-cased only when applied. */
  query: string;
  /** Shows the items whose `archived` flag equals this. */
  archived: boolean;
}

export const defaultLibraryFilter: LibraryFilter = Object.freeze({
  folder: "all",
  tag: null,
  query: "",
  archived: false,
});

/** A row of `items` as the SQL service answers it. */
export interface ItemRow {
  id: string;
  name: string;
  folder_id: string | null;
  kind: string;
  payload: string;
  style: string;
  archived: number;
  created_at: number;
  updated_at: number;
}

/** A row of `item_tags`. */
export interface TagRow {
  item_id: string;
  tag: string;
}

/** A row of `folders`. */
export interface FolderRow {
  id: string;
  name: string;
  created_at: number;
}

/**
 * The listed items, newest change first. A row whose payload or style is not JSON is left out
 * (and left alone in the database); tag rows of items not listed are ignored.
 */
export function itemsFromRows(
  itemRows: readonly ItemRow[],
  tagRows: readonly TagRow[],
): LibraryItem[] {
  const tagsById = new Map<string, string[]>();
  for (const row of tagRows) {
    const tags = tagsById.get(row.item_id);
    if (tags) tags.push(row.tag);
    else tagsById.set(row.item_id, [row.tag]);
  }
  const items: LibraryItem[] = [];
  for (const row of itemRows) {
    let payload: Payload;
    let style: Style;
    try {
      payload = JSON.parse(row.payload) as Payload;
      style = JSON.parse(row.style) as Style;
    } catch {
      continue;
    }
    items.push({
      id: row.id,
      name: row.name,
      folderId: row.folder_id ?? null,
      kind: row.kind as PayloadKind,
      payload,
      style,
      archived: row.archived !== 0,
      tags: tagsById.get(row.id)?.slice().sort() ?? [],
      createdAt: row.created_at,
      updatedAt: row.updated_at,
    });
  }
  return sortByUpdatedAt(items);
}

export function folderFromRow(row: FolderRow): Folder {
  return { id: row.id, name: row.name, createdAt: row.created_at };
}
