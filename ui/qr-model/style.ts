import type { EccLevel } from "./encodeMatrix.ts";

export type ModuleShape = "square" | "rounded" | "dot" | "fluid";
export type EyeFrameShape = "square" | "rounded" | "circle" | "leaf";
export type EyeBallShape = "square" | "rounded" | "circle";

/** A colour text: "#" and six lower-case hexadecimal digits. */
export type Color = string;

export interface SolidPaint {
  type: "solid";
  color: Color;
}
export interface GradientPaint {
  type: "gradient";
  kind: "linear" | "radial";
  from: Color;
  to: Color;
  /** Whole degrees 0 to 360; kept while the gradient is radial. */
  angle: number;
}
export type Paint = SolidPaint | GradientPaint;

export interface Logo {
  dataUrl: string;
  /** Side of the logo as a fraction of the module count n. */
  sizeRatio: number;
  /** Background margin around the logo, in modules. */
  padding: number;
}

export interface FrameBand {
  text: string;
  textColor: Color;
  bgColor: Color;
}

/** The look of a code. Field order is the order of its stored JSON form. */
export interface Style {
  moduleShape: ModuleShape;
  eyeFrameShape: EyeFrameShape;
  eyeBallShape: EyeBallShape;
  fg: Paint;
  bg: Color;
  eyeFrameColor: Color | null;
  eyeBallColor: Color | null;
  margin: number;
  ecc: EccLevel;
  logo: Logo | null;
  frame: FrameBand | null;
}

/** The style of a new code. */
export const defaultStyle: Style = Object.freeze({
  moduleShape: "square",
  eyeFrameShape: "square",
  eyeBallShape: "square",
  fg: Object.freeze({ type: "solid", color: "#000000" }) as SolidPaint,
  bg: "#ffffff",
  eyeFrameColor: null,
  eyeBallColor: null,
  margin: 4,
  ecc: "M",
  logo: null,
  frame: null,
}) as Style;
