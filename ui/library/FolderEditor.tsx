import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "../editors/Field.tsx";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";
import type { Folder } from "./libraryRecords.ts";
import { renameFolder } from "./libraryStore.ts";

export interface FolderEditorProps {
  folderId: string;
  /** The folder of `folderId`, when the store holds it. */
  folder: Folder | undefined;
  /** The delete button has been pressed once for this folder. */
  armed: boolean;
  onDelete: () => void;
}

/** Renames or deletes the folder that the filter shows. */
export function FolderEditor({ folderId, folder, armed, onDelete }: FolderEditorProps) {
  const { t } = useLanguage();
  const commitName = (text: string) => {
    const name = trimWhiteSpace(text);
    if (name !== "") void renameFolder(folderId, name);
  };
  return (
    <div className="library-detail">
      <Field label={t("library.folderName")}>
        {/* Keyed by the folder: the field starts afresh when the filter moves to another one. */}
        <input
          key={folderId}
          type="text"
          defaultValue={folder?.name ?? ""}
          onBlur={(event) => commitName(event.target.value)}
        />
      </Field>
      <button type="button" className="ghost" onClick={onDelete}>
        {t(armed ? "library.deleteAgain" : "library.deleteFolder")}
      </button>
      <p className="side-note">{t("library.folderKeepsItems")}</p>
    </div>
  );
}
