import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "../editors/Field.tsx";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";
import { folderChoiceValue, folderFromChoice, noFolderValue } from "./choiceValues.ts";
import { formatTags, parseTags } from "./libraryList.ts";
import type { Folder, LibraryItem } from "./libraryRecords.ts";
import { updateItem } from "./libraryStore.ts";

export interface ItemEditorProps {
  item: LibraryItem;
  /** In the store's order. */
  folders: readonly Folder[];
  /** The delete button has been pressed once for this item. */
  armed: boolean;
  onDelete: () => void;
}

/** Name, folder, tags and archive flag of one item; each change is written as it is made. */
export function ItemEditor({ item, folders, armed, onDelete }: ItemEditorProps) {
  const { t } = useLanguage();
  const tagText = formatTags(item.tags);
  // An item in a folder that no longer exists stands in no folder, and the choice says so.
  const inFolder = folders.some((folder) => folder.id === item.folderId);

  const commitName = (text: string) => {
    const name = trimWhiteSpace(text);
    if (name !== "" && name !== item.name) void updateItem(item.id, { name });
  };

  return (
    <div className="library-detail">
      <Field label={t("library.name")}>
        {/* Keyed by the stored text: the field shows it afresh whenever it changes. */}
        <input
          key={`${item.id}\n${item.name}`}
          type="text"
          defaultValue={item.name}
          onBlur={(event) => commitName(event.target.value)}
        />
      </Field>
      <Field label={t("library.folder")}>
        <select
          value={inFolder ? folderChoiceValue(item.folderId) : noFolderValue}
          onChange={(event) =>
            void updateItem(item.id, { folderId: folderFromChoice(event.target.value) })
          }
        >
          <option value={noFolderValue}>{t("library.noFolder")}</option>
          {folders.map((folder) => (
            <option key={folder.id} value={folderChoiceValue(folder.id)}>
              {folder.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t("library.tags")}>
        <input
          key={`${item.id}\n${tagText}`}
          type="text"
          defaultValue={tagText}
          placeholder={t("library.tagsPlaceholder")}
          onBlur={(event) => void updateItem(item.id, { tags: parseTags(event.target.value) })}
        />
      </Field>
      <label className="check">
        <input
          type="checkbox"
          checked={item.archived}
          onChange={(event) => void updateItem(item.id, { archived: event.target.checked })}
        />
        {t("library.archive")}
      </label>
      <button type="button" className="ghost" onClick={onDelete}>
        {t(armed ? "library.deleteAgain" : "library.delete")}
      </button>
    </div>
  );
}
