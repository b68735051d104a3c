import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import type { Style } from "../qr-model/style.ts";
import { FixedGradientId, QrSvg } from "./QrSvg.tsx";
import { gradientId } from "./svgPaths.ts";

/** The drawing as SVG text, with the fixed gradient id; encode it as UTF-8 without a BOM. */
export function svgMarkup(matrix: ModuleMatrix, style: Style, pixelSize?: number): string {
  return renderToStaticMarkup(
    createElement(
      FixedGradientId.Provider,
      { value: gradientId },
      createElement(QrSvg, { matrix, style, pixelSize }),
    ),
  );
}
