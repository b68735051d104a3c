import { useLanguage } from "../app/LanguageProvider.tsx";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";
import {
  allFoldersValue,
  allTagsValue,
  folderChoiceValue,
  folderFromChoice,
  noFolderValue,
  tagChoiceValue,
  tagFromChoice,
} from "./choiceValues.ts";
import type { Folder, LibraryFilter } from "./libraryRecords.ts";

export interface LibraryFiltersProps {
  filter: LibraryFilter;
  onFilterChange: (filter: LibraryFilter) => void;
  /** In the store's order. */
  folders: readonly Folder[];
  /** The tags to offer, sorted. */
  tags: readonly string[];
  /** The new-folder field's text; null while the field is closed. */
  newFolderName: string | null;
  onNewFolderNameChange: (text: string | null) => void;
  onCreateFolder: () => void;
}

export function LibraryFilters({
  filter,
  onFilterChange,
  folders,
  tags,
  newFolderName,
  onNewFolderNameChange,
  onCreateFolder,
}: LibraryFiltersProps) {
  const { t } = useLanguage();
  const change = (patch: Partial<LibraryFilter>) => onFilterChange({ ...filter, ...patch });
  return (
    <div className="library-filters">
      <select
        aria-label={t("library.folder")}
        value={folderChoiceValue(filter.folder)}
        onChange={(event) => change({ folder: folderFromChoice(event.target.value) })}
      >
        <option value={allFoldersValue}>{t("library.allFolders")}</option>
        {folders.map((folder) => (
          <option key={folder.id} value={folderChoiceValue(folder.id)}>
            {folder.name}
          </option>
        ))}
        <option value={noFolderValue}>{t("library.noFolder")}</option>
      </select>
      <select
        aria-label={t("library.tags")}
        value={tagChoiceValue(filter.tag)}
        onChange={(event) => change({ tag: tagFromChoice(event.target.value) })}
      >
        <option value={allTagsValue}>{t("library.allTags")}</option>
        {tags.map((tag) => (
          <option key={tag} value={tagChoiceValue(tag)}>
            {tag}
          </option>
        ))}
      </select>
      <input
        type="search"
        placeholder={t("library.filter")}
        value={filter.query}
        onChange={(event) => change({ query: event.target.value })}
      />
      <label className="check">
        <input
          type="checkbox"
          checked={filter.archived}
          onChange={(event) => change({ archived: event.target.checked })}
        />
        {t("library.showArchived")}
      </label>
      {newFolderName === null ? (
        <button type="button" className="btn" onClick={() => onNewFolderNameChange("")}>
          {t("library.newFolder")}
        </button>
      ) : (
        <div className="library-newfolder">
          <input
            type="text"
            autoFocus
            placeholder={t("library.folderName")}
            value={newFolderName}
            onChange={(event) => onNewFolderNameChange(event.target.value)}
          />
          <button
            type="button"
            className="btn primary"
            disabled={trimWhiteSpace(newFolderName) === ""}
            onClick={onCreateFolder}
          >
            {t("library.create")}
          </button>
          <button type="button" className="btn" onClick={() => onNewFolderNameChange(null)}>
            {t("library.cancel")}
          </button>
        </div>
      )}
    </div>
  );
}
