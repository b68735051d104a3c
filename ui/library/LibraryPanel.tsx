import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLanguage } from "../app/LanguageProvider.tsx";
import type { Payload } from "../qr-model/payload.ts";
import type { Style } from "../qr-model/style.ts";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";
import { FolderEditor } from "./FolderEditor.tsx";
import { ItemEditor } from "./ItemEditor.tsx";
import { LibraryFilters } from "./LibraryFilters.tsx";
import { LibraryList } from "./LibraryList.tsx";
import { allTags, filterItems, groupByFolder, uniqueName } from "./libraryList.ts";
import { defaultLibraryFilter } from "./libraryRecords.ts";
import type { LibraryFilter, LibraryItem } from "./libraryRecords.ts";
import {
  createFolder,
  createItem,
  deleteFolder,
  deleteItem,
  ensureLibraryLoaded,
  updateItem,
  useLibrary,
} from "./libraryStore.ts";

export interface LibraryPanelProps {
  /** The content being edited. */
  payload: Payload;
  /** Its look. */
  style: Style;
  /** The library item that the editor holds, or null. */
  currentId: string | null;
  /** The current design has a module matrix. */
  saveable: boolean;
  /** Takes the item's payload and style into the editor and makes it the current item. */
  onOpenItem: (item: LibraryItem) => void;
  /** Makes the saved item the current one. */
  onSaved: (id: string) => void;
}

/** The library column. Its own state starts afresh each time it is shown; the store's stays. */
export function LibraryPanel({
  payload,
  style,
  currentId,
  saveable,
  onOpenItem,
  onSaved,
}: LibraryPanelProps) {
  const { t } = useLanguage();
  const library = useLibrary();
  const [filter, setFilter] = useState<LibraryFilter>(defaultLibraryFilter);
  const [selectedItemId, setSelectedItemId] = useState<string | null>(null);
  const [newFolderName, setNewFolderName] = useState<string | null>(null);
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);

  useEffect(() => {
    void ensureLibraryLoaded();
  }, []);

  const { items, folders } = library;
  const current = currentId === null ? undefined : items.find((item) => item.id === currentId);
  const selected =
    selectedItemId === null ? undefined : items.find((item) => item.id === selectedItemId);
  const groups = useMemo(
    () => groupByFolder(filterItems(items, filter), folders),
    [items, folders, filter],
  );
  const tags = useMemo(() => tagChoices(allTags(items), filter.tag), [items, filter.tag]);
  const filterFolderId = filter.folder === "all" ? null : filter.folder;

  // Rows keep one press handler for the panel's life, so that unchanged rows are not redrawn.
  const openItem = useRef(onOpenItem);
  useEffect(() => {
    openItem.current = onOpenItem;
  });
  const pressRow = useCallback((item: LibraryItem) => {
    setSelectedItemId(item.id);
    setPendingDeleteId(null);
    openItem.current(item);
  }, []);

  const saveNew = async () => {
    const id = await createItem({
      name: uniqueName(t(`kind.${payload.kind}`) ?? "", items),
      kind: payload.kind,
      payload,
      style,
      folderId: filterFolderId,
    });
    if (id === null) return;
    setSelectedItemId(id);
    onSaved(id);
  };

  const createNewFolder = async () => {
    await createFolder(trimWhiteSpace(newFolderName ?? ""));
    setNewFolderName(null);
  };

  const pressItemDelete = (id: string) => {
    if (pendingDeleteId !== id) {
      setPendingDeleteId(id);
      return;
    }
    void deleteItem(id);
    setSelectedItemId(null);
    setPendingDeleteId(null);
  };

  const pressFolderDelete = (id: string) => {
    if (pendingDeleteId !== id) {
      setPendingDeleteId(id);
      return;
    }
    void deleteFolder(id);
    setFilter((now) => ({ ...now, folder: "all" }));
    setPendingDeleteId(null);
  };

  return (
    <section className="library">
      <div className="library-head">
        <h2 className="source-heading">{t("library.title")}</h2>
        <div className="library-actions">
          {current ? (
            <>
              <button
                type="button"
                className="btn primary"
                disabled={!saveable}
                onClick={() => void updateItem(current.id, { kind: payload.kind, payload, style })}
              >
                {t("library.update")}
              </button>
              <button type="button" className="btn" disabled={!saveable} onClick={saveNew}>
                {t("library.saveAsNew")}
              </button>
            </>
          ) : (
            <button type="button" className="btn primary" disabled={!saveable} onClick={saveNew}>
              {t("library.save")}
            </button>
          )}
        </div>
        {library.error !== null && (
          <p className="error-line">
            {t(library.error === "load" ? "library.errLoad" : "library.errWrite")}
          </p>
        )}
      </div>
      <LibraryFilters
        filter={filter}
        onFilterChange={setFilter}
        folders={folders}
        tags={tags}
        newFolderName={newFolderName}
        onNewFolderNameChange={setNewFolderName}
        onCreateFolder={createNewFolder}
      />
      <LibraryList
        groups={groups}
        hasItems={items.length > 0}
        loading={library.loading}
        currentId={currentId}
        onPress={pressRow}
      />
      {selected && (
        <ItemEditor
          item={selected}
          folders={folders}
          armed={pendingDeleteId === selected.id}
          onDelete={() => pressItemDelete(selected.id)}
        />
      )}
      {filterFolderId !== null && (
        <FolderEditor
          folderId={filterFolderId}
          folder={folders.find((folder) => folder.id === filterFolderId)}
          armed={pendingDeleteId === filterFolderId}
          onDelete={() => pressFolderDelete(filterFolderId)}
        />
      )}
    </section>
  );
}

/**
 * The tags the tag choice offers. A chosen tag that no item carries any more stays among them,
 * so that the choice shows the filter that is in force and "all tags" can still be picked.
 */
function tagChoices(tags: string[], chosen: string | null): string[] {
  if (chosen === null || tags.includes(chosen)) return tags;
  return [...tags, chosen].sort();
}
