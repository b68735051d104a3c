import { languages } from "./languages.ts";
import { useLanguage } from "./LanguageProvider.tsx";
import { Sheet } from "./Sheet.tsx";

export interface LanguageSheetProps {
  open: boolean;
}

/** The first-run choice: it cannot be dismissed and closes once the owner sees a choice made. */
export function LanguageSheet({ open }: LanguageSheetProps) {
  const { setLang } = useLanguage();
  return (
    <Sheet open={open} dismissible={false}>
      <img className="sheet-icon" src="/vey.png" alt="" width={72} height={72} />
      <h2 className="sheet-title">Vey</h2>
      <p className="sheet-sub">Language · Idioma</p>
      <div className="sheet-choices">
        {languages.map((entry) => (
          <button
            key={entry.value}
            type="button"
            className="btn choice"
            onClick={() => setLang(entry.value)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <p className="sheet-foot">
        You can change this later in Settings · Puedes cambiarlo después en Configuración
      </p>
    </Sheet>
  );
}
