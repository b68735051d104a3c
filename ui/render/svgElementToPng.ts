import { rasterizeSvg } from "./rasterizeSvg.ts";
import { serializeSvg, viewBoxSize } from "./serializeSvg.ts";

/** The live drawing as a PNG `width` pixels wide, its height following the viewBox's proportions. */
export function svgElementToPng(svg: Element, width: number): Promise<Uint8Array> {
  const box = viewBoxSize(svg);
  const height = Math.round((width * box.height) / box.width);
  return rasterizeSvg(serializeSvg(svg, width), width, height);
}
