import { createStore } from "../app/createStore.ts";
import type { Payload, PayloadKind } from "../qr-model/payload.ts";
import type { Style } from "../qr-model/style.ts";
import { sortByUpdatedAt } from "./libraryRecords.ts";
import type { Folder, LibraryItem } from "./libraryRecords.ts";
import {
  deleteFolderRow,
  deleteItemRow,
  insertFolderRow,
  insertItemRow,
  loadLibrary,
  renameFolderRow,
  updateItemRow,
} from "./libraryStatements.ts";
import { createSerialQueue } from "./serialQueue.ts";

export interface LibraryState {
  /** A load has succeeded. */
  loaded: boolean;
  /** A load is under way. */
  loading: boolean;
  /** Every listed item, newest change first. */
  items: LibraryItem[];
  /** In the order of the last load, new folders appended. */
  folders: Folder[];
  /** The last failure, for the panel to show. */
  error: null | "load" | "write";
}

/** The current state; every change replaces it as a whole before the listeners run. */
export let libraryStore: LibraryState = {
  loaded: false,
  loading: false,
  items: [],
  folders: [],
  error: null,
};

const store = createStore(libraryStore, (state) => (libraryStore = state));

/** Lays the patch over the state (a field set to undefined is removed) and notifies. */
export const setLibraryState = store.set;
export const subscribeLibrary = store.subscribe;
/** The library for a component, which draws again after every change. */
export const useLibrary = store.useStore;

// All database work of the store takes its turn here: the statements of one write never run
// between those of another (two tag rewrites of one item would collide on the key of
// item_tags), and a load's result never lands in the middle of a write.
const queue = createSerialQueue();

/** Loads the library unless it is loaded or loading; never fails. */
export async function ensureLibraryLoaded(): Promise<void> {
  if (libraryStore.loaded || libraryStore.loading) return;
  setLibraryState({ loading: true, error: null });
  await queue.run(async () => {
    try {
      const { items, folders } = await loadLibrary();
      setLibraryState({ items, folders, loaded: true, loading: false });
    } catch {
      setLibraryState({ loading: false, error: "load" });
    }
  });
}

/** A write: runs its statements, then makes its patch from the store's state of that moment. */
export type LibraryOperation = () => Promise<Partial<LibraryState>>;

async function runWrite(operation: LibraryOperation): Promise<boolean> {
  try {
    const patch = await operation();
    setLibraryState({ ...patch, error: null });
    return true;
  } catch {
    setLibraryState({ error: "write" });
    try {
      const { items, folders } = await loadLibrary();
      setLibraryState({ items, folders });
    } catch {
      // The lists stay as they were; the error line already tells the user.
    }
    return false;
  }
}

/**
 * Runs one change in its turn: true when it was written and applied; false when it failed, in
 * which case the lists are read again to show what the database holds.
 */
export function libraryWrite(operation: LibraryOperation): Promise<boolean> {
  return queue.run(() => runWrite(operation));
}

export interface NewItemFields {
  name: string;
  kind: PayloadKind;
  payload: Payload;
  style: Style;
  folderId?: string | null;
  tags?: string[];
}

/** The fields that an update may change. */
export type ItemPatch = Partial<Omit<LibraryItem, "id" | "createdAt" | "updatedAt">>;

/** The new item's id, or null when the write failed. */
export async function createItem(fields: NewItemFields): Promise<string | null> {
  const id = crypto.randomUUID();
  const written = await libraryWrite(async () => {
    const now = Date.now();
    const item: LibraryItem = {
      id,
      name: fields.name,
      folderId: fields.folderId ?? null,
      kind: fields.kind,
      payload: fields.payload,
      style: fields.style,
      archived: false,
      tags: fields.tags ?? [],
      createdAt: now,
      updatedAt: now,
    };
    await insertItemRow(item);
    return { items: sortByUpdatedAt([item, ...libraryStore.items]) };
  });
  return written ? id : null;
}

/**
 * Lays the patch over the item and stamps it with the time. The item is taken as the store holds
 * it when the update's turn comes, so an update queued behind another of the same item builds on
 * that one instead of undoing it. An id the store does not hold sends and changes nothing.
 */
export async function updateItem(id: string, patch: ItemPatch): Promise<void> {
  await queue.run(async () => {
    const current = libraryStore.items.find((item) => item.id === id);
    if (current === undefined) return;
    await runWrite(async () => {
      const updated: LibraryItem = { ...current, ...patch, id, updatedAt: Date.now() };
      await updateItemRow(updated);
      // Placed first so that an update in the same millisecond as the newest item still heads it.
      const others = libraryStore.items.filter((item) => item.id !== id);
      return { items: sortByUpdatedAt([updated, ...others]) };
    });
  });
}

export async function deleteItem(id: string): Promise<void> {
  await libraryWrite(async () => {
    await deleteItemRow(id);
    return { items: libraryStore.items.filter((item) => item.id !== id) };
  });
}

/** The new folder's id, or null when the write failed. */
export async function createFolder(name: string): Promise<string | null> {
  const id = crypto.randomUUID();
  const written = await libraryWrite(async () => {
    const folder: Folder = { id, name, createdAt: Date.now() };
    await insertFolderRow(folder);
    return { folders: [...libraryStore.folders, folder] };
  });
  return written ? id : null;
}

export async function renameFolder(id: string, name: string): Promise<void> {
  await libraryWrite(async () => {
    await renameFolderRow(id, name);
    return {
      folders: libraryStore.folders.map((folder) =>
        folder.id === id ? { ...folder, name } : folder,
      ),
    };
  });
}

/** The folder's items stay, in no folder, with their times and places unchanged. */
export async function deleteFolder(id: string): Promise<void> {
  await libraryWrite(async () => {
    await deleteFolderRow(id);
    return {
      folders: libraryStore.folders.filter((folder) => folder.id !== id),
      items: libraryStore.items.map((item) =>
        item.folderId === id ? { ...item, folderId: null } : item,
      ),
    };
  });
}
