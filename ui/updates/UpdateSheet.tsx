import { useLanguage } from "../app/LanguageProvider.tsx";
import { Sheet } from "../app/Sheet.tsx";
import { installUpdate, useUpdater } from "./updaterStore.ts";

export interface UpdateSheetProps {
  open: boolean;
  onClose: () => void;
}

/**
 * The pending update: its version and notes, the download's progress while installing, how the
 * last attempt failed, and the choice to install or leave it. Nothing while no update is pending;
 * while installing, neither Escape nor "Not now" closes it.
 */
export function UpdateSheet({ open, onClose }: UpdateSheetProps) {
  const { t } = useLanguage();
  const { pending, installing, progress, error } = useUpdater();
  if (pending === null) return null;
  return (
    <Sheet open={open} onClose={onClose} dismissible={!installing}>
      <img className="sheet-icon" src="/vey.png" alt="" width={72} height={72} />
      <h2 className="sheet-title">{t("update.title", { version: pending.version })}</h2>
      {pending.notes !== "" ? (
        <p className="update-notes">{pending.notes}</p>
      ) : (
        <p className="sheet-sub">{t("update.noNotes")}</p>
      )}
      {installing && (
        <p className="sheet-sub">
          {progress === null || progress === undefined
            ? t("update.downloading")
            : t("update.downloadingPercent", { percent: progress })}
        </p>
      )}
      {error !== null && (
        <p className="update-error">
          {t(error === "install" ? "update.errInstall" : "update.errDownload")}
        </p>
      )}
      <p className="sheet-foot" style={{ marginTop: 14 }}>
        {t("update.warning")}
      </p>
      <div className="sheet-choices">
        <button
          type="button"
          className="btn primary"
          disabled={installing}
          onClick={() => void installUpdate()}
        >
          {t(installing ? "update.installing" : "update.install")}
        </button>
        <button type="button" className="btn" disabled={installing} onClick={onClose}>
          {t("update.later")}
        </button>
      </div>
    </Sheet>
  );
}
