import type { Ref } from "react";
import { useLanguage } from "../app/LanguageProvider.tsx";
import type { DesignWarning } from "../qr-model/designWarnings.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import type { Style } from "../qr-model/style.ts";
import { QrSvg } from "../render/QrSvg.tsx";

export interface PreviewProps {
  /** Receives the live svg element, which the toolbar's exports serialise. */
  svgRef: Ref<SVGSVGElement>;
  matrix: ModuleMatrix | null;
  style: Style;
  warnings: readonly DesignWarning[];
  /** Already translated texts that prevent drawing. */
  blockers: readonly string[];
}

export function Preview({ svgRef, matrix, style, warnings, blockers }: PreviewProps) {
  const { t } = useLanguage();
  return (
    <div className="stage">
      <div className="artboard">
        {matrix ? (
          <QrSvg ref={svgRef} matrix={matrix} style={style} />
        ) : (
          <p className="empty">{blockers.length > 0 ? blockers[0] : t("preview.empty")}</p>
        )}
      </div>
      {(blockers.length > 0 || warnings.length > 0) && (
        <div className="notices">
          {blockers.map((text, i) => (
            <p key={"error-" + i} className="notice error">
              {text}
            </p>
          ))}
          {warnings.map((warning, i) => (
            <p key={"warn-" + i} className="notice warn">
              {t("warn." + warning.id, "params" in warning ? warning.params : undefined)}
            </p>
          ))}
        </div>
      )}
    </div>
  );
}
