import { showSaveDialog } from "../bridge/showSaveDialog.ts";
import { writeFile } from "../bridge/writeFile.ts";
import { serializeSvg } from "./serializeSvg.ts";
import { svgElementToPng } from "./svgElementToPng.ts";

/**
 * Saves the drawing as an SVG file through the save dialog: true when written, false when the
 * user cancelled (then nothing else happens). The file has a viewBox and no pixel size.
 */
export async function exportSvg(svg: Element, baseName: string): Promise<boolean> {
  const path = await showSaveDialog({
    defaultPath: baseName + ".svg",
    filters: [{ name: "SVG", extensions: ["svg"] }],
  });
  if (path === null) return false;
  await writeFile(path, new TextEncoder().encode(serializeSvg(svg)));
  return true;
}

/**
 * Saves the drawing as a PNG `width` pixels wide through the save dialog: true when written,
 * false when the user cancelled. Rasterising starts only once a path was chosen.
 */
export async function exportPng(svg: Element, width: number, baseName: string): Promise<boolean> {
  const path = await showSaveDialog({
    defaultPath: baseName + ".png",
    filters: [{ name: "PNG", extensions: ["png"] }],
  });
  if (path === null) return false;
  await writeFile(path, await svgElementToPng(svg, width));
  return true;
}
