import QRCode from "qrcode";

export type EccLevel = "L" | "M" | "Q" | "H";

/** The levels, strongest first. */
export const eccLevels: readonly EccLevel[] = ["H", "Q", "M", "L"];

/** n rows of n flags, row by row from the top; true is a dark module. */
export type ModuleMatrix = boolean[][];

/** A text that does not fit a QR symbol at the level asked for. */
export class QrCapacityError extends Error {
  override readonly name = "QrCapacityError";
  /** Length of the text in UTF-16 code units (not the byte count that decides the fit). */
  readonly dataLength: number;
  readonly ecc: EccLevel;

  constructor(dataLength: number, ecc: EccLevel) {
    super(`Los datos no caben en un QR con corrección ${ecc}`);
    this.dataLength = dataLength;
    this.ecc = ecc;
  }
}

/**
 * Encodes the text into the smallest symbol that holds it at the level. Every
 * failure of the encoder (an empty text included) is a capacity error: its own
 * messages are never shown.
 */
export function encodeMatrix(text: string, ecc: EccLevel): ModuleMatrix {
  let modules: { size: number; data: ArrayLike<number | boolean> };
  try {
    modules = QRCode.create(text, { errorCorrectionLevel: ecc }).modules;
  } catch {
    throw new QrCapacityError(text.length, ecc);
  }
  const n = modules.size;
  const data = modules.data;
  const matrix: ModuleMatrix = new Array(n);
  for (let r = 0; r < n; r++) {
    const row: boolean[] = new Array(n);
    const base = r * n;
    for (let c = 0; c < n; c++) row[c] = Number(data[base + c]) === 1;
    matrix[r] = row;
  }
  return matrix;
}

/** The next weaker level, or undefined below L. */
export function weakerEcc(ecc: EccLevel): EccLevel | undefined {
  const i = eccLevels.indexOf(ecc);
  return i < 0 ? undefined : eccLevels[i + 1];
}

/** True inside one of the three 8 × 8 corner squares of finder pattern and separator. */
export function inFinderZone(row: number, col: number, n: number): boolean {
  return (row < 8 && col < 8) || (row < 8 && col >= n - 8) || (row >= n - 8 && col < 8);
}

/** Top-left module [row, col] of each finder pattern: top left, top right, bottom left. */
export function finderOrigins(n: number): [number, number][] {
  return [
    [0, 0],
    [0, n - 7],
    [n - 7, 0],
  ];
}
