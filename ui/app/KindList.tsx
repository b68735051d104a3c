import { payloadKinds } from "../qr-model/payload.ts";
import type { PayloadKind } from "../qr-model/payload.ts";
import { kindIcons } from "./icons.tsx";
import { useLanguage } from "./LanguageProvider.tsx";

export interface KindListProps {
  selected: PayloadKind;
  /** Called also for the kind already selected: choosing it again starts it afresh. */
  onSelect: (kind: PayloadKind) => void;
}

export function KindList({ selected, onSelect }: KindListProps) {
  const { t } = useLanguage();
  return (
    <nav className="source-list">
      <p className="source-heading">{t("app.type")}</p>
      {payloadKinds.map((kind) => (
        <button
          key={kind}
          type="button"
          className={kind === selected ? "source-row selected" : "source-row"}
          onClick={() => onSelect(kind)}
        >
          <i className="glyph">{kindIcons[kind]}</i>
          {t(`kind.${kind}`)}
        </button>
      ))}
    </nav>
  );
}
