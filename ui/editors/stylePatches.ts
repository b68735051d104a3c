import type { Color, FrameBand, GradientPaint, Logo, Paint, Style } from "../qr-model/style.ts";

/** The inspector's edit operation: the top-level fields of `Style` that a control replaces. */
export type PatchStyle = (fields: Partial<Style>) => void;

export type FillType = Paint["type"];

export const newGradientEnd: Color = "#4f46e5";
export const newGradientAngle = 45;
export const newLogoSizeRatio = 0.2;
export const newLogoPadding = 1;
export const newBandTextColor: Color = "#ffffff";
export const newBandBgColor: Color = "#111111";

/** A copy of the style with the given fields replaced; the original is left untouched. */
export function patchStyle(style: Style, fields: Partial<Style>): Style {
  return { ...style, ...fields };
}

/** The colour a paint starts from: a solid paint's colour, a gradient's first stop. */
export function baseColor(paint: Paint): Color {
  return paint.type === "solid" ? paint.color : paint.from;
}

/**
 * The paint after the fill select chose `type`. A gradient is always made afresh from the
 * base colour (its former end colour, kind and angle are not remembered); going back to solid
 * keeps the gradient's start colour.
 */
export function switchFill(paint: Paint, type: FillType): Paint {
  if (paint.type === type) return paint;
  const color = baseColor(paint);
  if (type === "solid") return { type: "solid", color };
  const gradient: GradientPaint = {
    type: "gradient",
    kind: "linear",
    from: color,
    to: newGradientEnd,
    angle: newGradientAngle,
  };
  return gradient;
}

/** An optional colour after its box was ticked or cleared: null lets the part take the fill. */
export function optionalColor(checked: boolean, fallback: Color): Color | null {
  return checked ? fallback : null;
}

/** A logo for a newly read image, keeping the size and padding of the logo it replaces. */
export function logoFromDataUrl(dataUrl: string, replaced: Logo | null): Logo {
  return {
    dataUrl,
    sizeRatio: replaced ? replaced.sizeRatio : newLogoSizeRatio,
    padding: replaced ? replaced.padding : newLogoPadding,
  };
}

/**
 * A new bottom band. The caller passes the default text already translated, so the band keeps
 * the language it was added in when the interface language changes later.
 */
export function newFrameBand(text: string): FrameBand {
  return { text, textColor: newBandTextColor, bgColor: newBandBgColor };
}
