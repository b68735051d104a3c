import { finderOrigins, inFinderZone } from "../qr-model/encodeMatrix.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import type { EyeBallShape, EyeFrameShape, Paint, Style } from "../qr-model/style.ts";

/** Id of the one gradient of a drawing in SVG text. */
export const gradientId = "qr-fg-gradient";
/** Height of the text band, in modules. */
export const frameBandHeight = 7;

/** Corner radii in modules: top-left, top-right, bottom-right, bottom-left. */
export type Radii = readonly [number, number, number, number];

export interface SymbolBox {
  width: number;
  height: number;
}

/** Rounds to three decimals, halves up, after all the arithmetic. */
export function round3(value: number): number {
  return Math.round(value * 1000) / 1000;
}

// The shortest text that reads back as the rounded value; -0 writes as "0".
const num = (value: number) => String(round3(value));

/** One closed clockwise rectangle with four arcs, zero-radius arcs included. */
export function roundedRectPath(x: number, y: number, w: number, h: number, radii: Radii): string {
  const [tl, tr, br, bl] = radii;
  return (
    `M${num(x + tl)},${num(y)}` +
    `L${num(x + w - tr)},${num(y)}` +
    `A${num(tr)},${num(tr)} 0 0 1 ${num(x + w)},${num(y + tr)}` +
    `L${num(x + w)},${num(y + h - br)}` +
    `A${num(br)},${num(br)} 0 0 1 ${num(x + w - br)},${num(y + h)}` +
    `L${num(x + bl)},${num(y + h)}` +
    `A${num(bl)},${num(bl)} 0 0 1 ${num(x)},${num(y + h - bl)}` +
    `L${num(x)},${num(y + tl)}` +
    `A${num(tl)},${num(tl)} 0 0 1 ${num(x + tl)},${num(y)}` +
    "Z"
  );
}

const fixedModuleRadii: Record<string, Radii> = {
  square: [0, 0, 0, 0],
  rounded: [0.28, 0.28, 0.28, 0.28],
  dot: [0.5, 0.5, 0.5, 0.5],
};

// Each fluid module has one of 16 corner sets; building them once keeps the
// body path a single linear pass.
const fluidRadii: Radii[] = Array.from({ length: 16 }, (_, bits) => {
  const up = bits & 1;
  const right = bits & 2;
  const down = bits & 4;
  const left = bits & 8;
  const round = (a: number, b: number) => (a || b ? 0 : 0.5);
  return [round(up, left), round(up, right), round(down, right), round(down, left)];
});

/**
 * Writes the unit squares of one radii set at integer grid positions. A body
 * holds up to ~16,000 modules, each with ten numbers to round and print; the
 * numbers only depend on the row or the column, so each is printed once per
 * row or column and reused. The arithmetic is the same as roundedRectPath's.
 */
function moduleWriter(
  radii: Radii,
  margin: number,
  n: number,
): (row: number, col: number) => string {
  const [tl, tr, br, bl] = radii;
  const rTl = num(tl);
  const rTr = num(tr);
  const rBr = num(br);
  const rBl = num(bl);
  const column = (f: (x: number) => number) => {
    const cells: string[] = new Array(n);
    return (i: number) => (cells[i] ??= num(f(i + margin)));
  };
  const x1 = column((x) => x + tl);
  const x2 = column((x) => x + 1 - tr);
  const x3 = column((x) => x + 1);
  const x4 = column((x) => x + 1 - br);
  const x5 = column((x) => x + bl);
  const x6 = column((x) => x);
  const y1 = column((y) => y);
  const y2 = column((y) => y + tr);
  const y3 = column((y) => y + 1 - br);
  const y4 = column((y) => y + 1);
  const y5 = column((y) => y + 1 - bl);
  const y6 = column((y) => y + tl);
  return (row, col) =>
    `M${x1(col)},${y1(row)}L${x2(col)},${y1(row)}A${rTr},${rTr} 0 0 1 ${x3(col)},${y2(row)}` +
    `L${x3(col)},${y3(row)}A${rBr},${rBr} 0 0 1 ${x4(col)},${y4(row)}L${x5(col)},${y4(row)}` +
    `A${rBl},${rBl} 0 0 1 ${x6(col)},${y5(row)}L${x6(col)},${y6(row)}A${rTl},${rTl} 0 0 1 ${x1(col)},${y1(row)}Z`;
}

/** Path of every dark module outside the finder zones, rows top to bottom, columns left to right. */
export function bodyPath(matrix: ModuleMatrix, style: Style): string {
  const n = matrix.length;
  const m = style.margin;
  const isBody = (row: number, col: number) =>
    row >= 0 && row < n && col >= 0 && col < n && matrix[row][col] && !inFinderZone(row, col, n);
  const fluid = style.moduleShape === "fluid";
  const fixed = moduleWriter(fixedModuleRadii[style.moduleShape] ?? fixedModuleRadii.square, m, n);
  const fluidWriters: ((row: number, col: number) => string)[] = [];
  const parts: string[] = [];
  for (let row = 0; row < n; row++) {
    for (let col = 0; col < n; col++) {
      if (!isBody(row, col)) continue;
      if (!fluid) {
        parts.push(fixed(row, col));
        continue;
      }
      const bits =
        (isBody(row - 1, col) ? 1 : 0) |
        (isBody(row, col + 1) ? 2 : 0) |
        (isBody(row + 1, col) ? 4 : 0) |
        (isBody(row, col - 1) ? 8 : 0);
      const write = (fluidWriters[bits] ??= moduleWriter(fluidRadii[bits], m, n));
      parts.push(write(row, col));
    }
  }
  return parts.join("");
}

const frameRadii: Record<EyeFrameShape, { outer: Radii; inner: Radii }> = {
  square: { outer: [0, 0, 0, 0], inner: [0, 0, 0, 0] },
  rounded: { outer: [2, 2, 2, 2], inner: [1.4, 1.4, 1.4, 1.4] },
  circle: { outer: [3.5, 3.5, 3.5, 3.5], inner: [2.5, 2.5, 2.5, 2.5] },
  leaf: { outer: [3.5, 0, 3.5, 0], inner: [2.5, 0, 2.5, 0] },
};

const ballRadii: Record<EyeBallShape, Radii> = {
  square: [0, 0, 0, 0],
  rounded: [0.9, 0.9, 0.9, 0.9],
  circle: [1.5, 1.5, 1.5, 1.5],
};

export function eyeFrameRadii(shape: EyeFrameShape): { outer: Radii; inner: Radii } {
  return frameRadii[shape] ?? frameRadii.square;
}

export function eyeBallRadii(shape: EyeBallShape): Radii {
  return ballRadii[shape] ?? ballRadii.square;
}

/** The three eye frames: a 7 × 7 outer square and a 5 × 5 hole each (filled even-odd). */
export function eyeFramePath(matrix: ModuleMatrix, style: Style): string {
  const m = style.margin;
  const { outer, inner } = eyeFrameRadii(style.eyeFrameShape);
  return finderOrigins(matrix.length)
    .map(
      ([r, c]) =>
        roundedRectPath(c + m, r + m, 7, 7, outer) +
        roundedRectPath(c + m + 1, r + m + 1, 5, 5, inner),
    )
    .join("");
}

/** The three 3 × 3 eye balls. */
export function eyeBallPath(matrix: ModuleMatrix, style: Style): string {
  const m = style.margin;
  const radii = eyeBallRadii(style.eyeBallShape);
  return finderOrigins(matrix.length)
    .map(([r, c]) => roundedRectPath(c + m + 2, r + m + 2, 3, 3, radii))
    .join("");
}

/** The fill text of a paint: its colour, or a reference to the drawing's gradient. */
export function paintFill(paint: Paint, id: string = gradientId): string {
  return paint.type === "solid" ? paint.color : `url(#${id})`;
}

export function symbolBox(matrix: ModuleMatrix, style: Style): SymbolBox {
  const width = matrix.length + 2 * style.margin;
  return { width, height: style.frame !== null ? width + frameBandHeight : width };
}

/** End points of a linear gradient at an angle in degrees, as fractions of the bounding box. */
export function linearGradientPoints(angle: number): {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
} {
  const a = (angle * Math.PI) / 180;
  const dx = Math.cos(a) / 2;
  const dy = Math.sin(a) / 2;
  return { x1: round3(0.5 - dx), y1: round3(0.5 - dy), x2: round3(0.5 + dx), y2: round3(0.5 + dy) };
}
