import { checkForUpdate, useUpdater } from "../updates/updaterStore.ts";
import { appVersion } from "./appVersion.ts";
import { useLanguage } from "./LanguageProvider.tsx";
import { Sheet } from "./Sheet.tsx";

export interface AboutSheetProps {
  open: boolean;
  onClose: () => void;
}

export function AboutSheet({ open, onClose }: AboutSheetProps) {
  const { t } = useLanguage();
  const { checking } = useUpdater();
  return (
    <Sheet open={open} onClose={onClose}>
      <img className="sheet-icon" src="/vey.png" alt="" width={72} height={72} />
      <h2 className="sheet-title">Vey</h2>
      <p className="sheet-sub">{t("about.version", { version: appVersion })}</p>
      <p className="sheet-foot" style={{ marginTop: 12 }}>
        <button
          type="button"
          className="btn"
          disabled={checking}
          onClick={() => void checkForUpdate()}
        >
          {t(checking ? "update.checking" : "update.check")}
        </button>
      </p>
      <div className="sheet-actions">
        <button type="button" className="btn primary" onClick={onClose}>
          {t("about.close")}
        </button>
      </div>
    </Sheet>
  );
}
