import { CloudAccountPanel } from "../cloud/CloudAccountPanel.tsx";
import { languages } from "./languages.ts";
import { useLanguage } from "./LanguageProvider.tsx";
import { Sheet } from "./Sheet.tsx";

export interface SettingsSheetProps {
  open: boolean;
  onClose: () => void;
}

export function SettingsSheet({ open, onClose }: SettingsSheetProps) {
  const { t, lang, setLang } = useLanguage();
  return (
    <Sheet open={open} onClose={onClose}>
      <h2 className="sheet-title">{t("settings.title")}</h2>
      <label className="field">
        <span>{t("settings.language")}</span>
        <select value={lang} onChange={(event) => setLang(languageOf(event.target.value))}>
          {languages.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
      </label>
      <CloudAccountPanel />
      <div className="sheet-actions">
        <button type="button" className="btn primary" onClick={onClose}>
          {t("settings.done")}
        </button>
      </div>
    </Sheet>
  );
}

function languageOf(value: string) {
  const entry = languages.find((candidate) => candidate.value === value);
  if (!entry) throw new Error(`unknown language option ${value}`);
  return entry.value;
}
