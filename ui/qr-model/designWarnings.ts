import type { EccLevel } from "./encodeMatrix.ts";
import type { Color, Paint, Style } from "./style.ts";

/** Largest share of the symbol's area that a logo with its backing may cover. */
export const maxLogoCoverage = 0.25;
/** Lowest contrast ratio between the modules' paint and the background. */
export const minContrast = 3;

export type WarningId = "logo-coverage" | "logo-ecc" | "contrast" | "inverted";

export type DesignWarning =
  | { id: "logo-coverage"; params: { coverage: number; max: number } }
  | { id: "logo-ecc"; params: { ecc: EccLevel } }
  | { id: "contrast"; params: { color: Color; ratio: string; min: number } }
  | { id: "inverted" };

function hexValue(code: number): number {
  if (code >= 48 && code <= 57) return code - 48;
  const lower = code | 0x20;
  if (lower >= 97 && lower <= 102) return lower - 87;
  return -1;
}

// A pair reads up to its first non-hex character; one that starts with none is 0.
function readPair(pair: string): number {
  const high = pair.length > 0 ? hexValue(pair.charCodeAt(0)) : -1;
  if (high < 0) return 0;
  const low = pair.length > 1 ? hexValue(pair.charCodeAt(1)) : -1;
  return low < 0 ? high : high * 16 + low;
}

/** Red, green and blue of a colour text; unreadable channels are 0. */
export function parseHexColor(color: string): { r: number; g: number; b: number } {
  let hex = color.replace("#", "");
  if (hex.length === 3) hex = hex[0] + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
  return {
    r: readPair(hex.slice(0, 2)),
    g: readPair(hex.slice(2, 4)),
    b: readPair(hex.slice(4, 6)),
  };
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance(color: string): number {
  const { r, g, b } = parseHexColor(color);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a: string, b: string): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

export function paintColors(paint: Paint): Color[] {
  return paint.type === "solid" ? [paint.color] : [paint.from, paint.to];
}

/** The paint colour with the lowest contrast against the background; the earlier wins ties. */
export function weakestContrast(paint: Paint, bg: Color): { color: Color; ratio: number } {
  let weakest: { color: Color; ratio: number } | undefined;
  for (const color of paintColors(paint)) {
    const ratio = contrastRatio(color, bg);
    if (weakest === undefined || ratio < weakest.ratio) weakest = { color, ratio };
  }
  return weakest!;
}

/** Warnings about a style drawn on an n × n symbol, in a fixed order. */
export function designWarnings(style: Style, n: number): DesignWarning[] {
  const warnings: DesignWarning[] = [];
  if (style.logo) {
    const side = style.logo.sizeRatio + (2 * style.logo.padding) / n;
    const area = side * side;
    if (area > maxLogoCoverage) {
      warnings.push({
        id: "logo-coverage",
        params: { coverage: Math.round(area * 100), max: Math.round(maxLogoCoverage * 100) },
      });
    }
    if (style.ecc !== "H") warnings.push({ id: "logo-ecc", params: { ecc: style.ecc } });
  }
  const weakest = weakestContrast(style.fg, style.bg);
  if (weakest.ratio < minContrast) {
    warnings.push({
      id: "contrast",
      params: { color: weakest.color, ratio: oneDecimal(weakest.ratio), min: minContrast },
    });
  }
  const darkestPaint = Math.min(...paintColors(style.fg).map(relativeLuminance));
  if (relativeLuminance(style.bg) < darkestPaint) warnings.push({ id: "inverted" });
  return warnings;
}

const oneDecimal = (value: number) => (Math.round(value * 10) / 10).toFixed(1);
