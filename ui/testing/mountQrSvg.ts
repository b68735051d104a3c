import { render } from "@testing-library/react";
import { createElement } from "react";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import { defaultStyle, type Style } from "../qr-model/style.ts";
import { QrSvg } from "../render/QrSvg.tsx";

/** Test fixture: the live drawing of `text`, mounted in the page as the preview mounts it. */
export function mountQrSvg(text: string, style: Partial<Style> = {}): SVGSVGElement {
  const full = { ...defaultStyle, ...style };
  const matrix = encodeMatrix(text, full.ecc);
  const { container } = render(createElement(QrSvg, { matrix, style: full }));
  return container.querySelector("svg")!;
}

/** A band as the Spanish interface proposes it. */
export const spanishBand = { text: "ESCANÉAME", textColor: "#ffffff", bgColor: "#111111" };
