import { libraryDb } from "../bridge/libraryDb.ts";
import { folderFromRow, itemsFromRows } from "./libraryRecords.ts";
import type { Folder, FolderRow, ItemRow, LibraryItem, TagRow } from "./libraryRecords.ts";

export const selectItemsSql = "SELECT * FROM items";
export const selectTagsSql = "SELECT item_id, tag FROM item_tags";
export const selectFoldersSql = "SELECT * FROM folders";

export const insertItemSql =
  "INSERT INTO items (id, name, folder_id, kind, payload, style, archived, created_at, updated_at)\n" +
  "     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";

export const updateItemSql =
  "UPDATE items\n" +
  "        SET name = $2, folder_id = $3, kind = $4, payload = $5, style = $6,\n" +
  "            archived = $7, updated_at = $8\n" +
  "      WHERE id = $1";

export const deleteTagsSql = "DELETE FROM item_tags WHERE item_id = $1";
export const insertTagSql = "INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)";
export const deleteItemSql = "DELETE FROM items WHERE id = $1";
export const insertFolderSql = "INSERT INTO folders (id, name, created_at) VALUES ($1, $2, $3)";
export const renameFolderSql = "UPDATE folders SET name = $2 WHERE id = $1";
export const unfileItemsSql = "UPDATE items SET folder_id = NULL WHERE folder_id = $1";
export const deleteFolderSql = "DELETE FROM folders WHERE id = $1";

// Every operation below sends one statement at a time and waits for its answer; a failure stops
// the operation there, leaving the statements before it in effect (no transaction is used).

/** Every listed item and every folder, read by three selects sent at once. */
export async function loadLibrary(): Promise<{ items: LibraryItem[]; folders: Folder[] }> {
  const db = await libraryDb();
  const [itemRows, tagRows, folderRows] = await Promise.all([
    db.select<ItemRow>(selectItemsSql, []),
    db.select<TagRow>(selectTagsSql, []),
    db.select<FolderRow>(selectFoldersSql, []),
  ]);
  return { items: itemsFromRows(itemRows, tagRows), folders: folderRows.map(folderFromRow) };
}

export async function insertItemRow(item: LibraryItem): Promise<void> {
  const db = await libraryDb();
  await db.execute(insertItemSql, [
    item.id,
    item.name,
    item.folderId,
    item.kind,
    JSON.stringify(item.payload),
    JSON.stringify(item.style),
    item.archived ? 1 : 0,
    item.createdAt,
    item.updatedAt,
  ]);
  await replaceItemTags(item.id, item.tags);
}

/** Writes every column but `id` and `created_at`, then rewrites all of the item's tags. */
export async function updateItemRow(item: LibraryItem): Promise<void> {
  const db = await libraryDb();
  await db.execute(updateItemSql, [
    item.id,
    item.name,
    item.folderId,
    item.kind,
    JSON.stringify(item.payload),
    JSON.stringify(item.style),
    item.archived ? 1 : 0,
    item.updatedAt,
  ]);
  await replaceItemTags(item.id, item.tags);
}

export async function replaceItemTags(itemId: string, tags: readonly string[]): Promise<void> {
  const db = await libraryDb();
  await db.execute(deleteTagsSql, [itemId]);
  for (const tag of tags) await db.execute(insertTagSql, [itemId, tag]);
}

export async function deleteItemRow(itemId: string): Promise<void> {
  const db = await libraryDb();
  await db.execute(deleteTagsSql, [itemId]);
  await db.execute(deleteItemSql, [itemId]);
}

export async function insertFolderRow(folder: Folder): Promise<void> {
  const db = await libraryDb();
  await db.execute(insertFolderSql, [folder.id, folder.name, folder.createdAt]);
}

export async function renameFolderRow(folderId: string, name: string): Promise<void> {
  const db = await libraryDb();
  await db.execute(renameFolderSql, [folderId, name]);
}

/** Moves the folder's items to no folder, changing nothing else of them, then drops the folder. */
export async function deleteFolderRow(folderId: string): Promise<void> {
  const db = await libraryDb();
  await db.execute(unfileItemsSql, [folderId]);
  await db.execute(deleteFolderSql, [folderId]);
}
