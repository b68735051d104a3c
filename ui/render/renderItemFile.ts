import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { Payload } from "../qr-model/payload.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import type { Style } from "../qr-model/style.ts";
import { rasterizeSvg } from "./rasterizeSvg.ts";
import { svgMarkup } from "./svgMarkup.ts";
import { symbolBox } from "./svgPaths.ts";

/** What a file is made as: SVG text, or a PNG `pixelSize` pixels wide. */
export type ExportFormat = { kind: "svg" } | { kind: "png"; pixelSize: number };

/**
 * The bytes of one item's file, drawn with the style given. The payload is not validated; a text
 * that does not fit raises the encoder's `QrCapacityError` unchanged. A PNG is drawn on `canvas`
 * when one is given, so that a batch reuses one element.
 */
export async function renderItemFile(
  item: { payload: Payload },
  style: Style,
  format: ExportFormat,
  canvas?: HTMLCanvasElement,
): Promise<Uint8Array> {
  const matrix = encodeMatrix(payloadToText(item.payload), style.ecc);
  if (format.kind === "svg") return new TextEncoder().encode(svgMarkup(matrix, style));
  const { width, height } = symbolBox(matrix, style);
  const svgText = svgMarkup(matrix, style, format.pixelSize);
  const pixelHeight = Math.round((format.pixelSize * height) / width);
  return rasterizeSvg(svgText, format.pixelSize, pixelHeight, canvas);
}
