import { describe, expect, it } from "vitest";
import fc from "fast-check";
import {
  QrCapacityError,
  eccLevels,
  encodeMatrix,
  finderOrigins,
  inFinderZone,
  weakerEcc,
} from "./encodeMatrix.ts";
import type { EccLevel } from "./encodeMatrix.ts";

function capacityError(text: string, ecc: EccLevel): QrCapacityError {
  try {
    encodeMatrix(text, ecc);
  } catch (error) {
    if (error instanceof QrCapacityError) return error;
    throw error;
  }
  throw new Error("the text was encoded");
}

describe("encodeMatrix", () => {
  it("gives a 21 × 21 symbol for one character, with the three finder patterns", () => {
    const matrix = encodeMatrix("a", "M");
    expect(matrix).toHaveLength(21);
    for (const row of matrix) expect(row).toHaveLength(21);
    for (const [r, c] of finderOrigins(21)) {
      for (let i = 0; i < 7; i++) {
        for (let j = 0; j < 7; j++) {
          const ring = Math.max(Math.abs(i - 3), Math.abs(j - 3));
          expect(matrix[r + i][c + j]).toBe(ring !== 2);
        }
      }
    }
    // The separator inside each 8 × 8 zone is light.
    for (let k = 0; k < 8; k++) {
      expect(matrix[7][k]).toBe(false);
      expect(matrix[k][7]).toBe(false);
      expect(matrix[7][20 - k]).toBe(false);
      expect(matrix[20 - k][7]).toBe(false);
    }
  });

  it.each<[number, string, EccLevel, number]>([
    [2953, "a", "L", 177],
    [2331, "a", "M", 177],
    [1663, "a", "Q", 177],
    [1273, "a", "H", 177],
  ])("fits %i copies of %s at %s in version 40 and refuses one more", (count, char, ecc, size) => {
    expect(encodeMatrix(char.repeat(count), ecc)).toHaveLength(size);
    const error = capacityError(char.repeat(count + 1), ecc);
    expect(error.dataLength).toBe(count + 1);
    expect(error.ecc).toBe(ecc);
  });

  it.each<[string, string, EccLevel, number]>([
    ["the empty text", "", "Q", 0],
    ["700 × é (1,400 bytes) at H", "é".repeat(700), "H", 700],
    ["740 emoji (2,960 bytes) at L, each counting two code units", "😀".repeat(740), "L", 1480],
  ])("refuses %s with a capacity error", (_name, text, ecc, length) => {
    const error = capacityError(text, ecc);
    expect(error.name).toBe("QrCapacityError");
    expect(error.message).toBe(`Los datos no caben en un QR con corrección ${ecc}`);
    expect(error.dataLength).toBe(length);
  });

  it("raises nothing but a capacity error for any text", () => {
    fc.assert(
      fc.property(
        fc.string({ unit: "binary", maxLength: 40 }),
        fc.constantFrom(...eccLevels),
        (text, ecc) => {
          try {
            const matrix = encodeMatrix(text, ecc);
            expect(matrix.length % 4).toBe(1);
          } catch (error) {
            expect(error).toBeInstanceOf(QrCapacityError);
          }
        },
      ),
    );
  });

  it("packs digits and upper-case runs denser than bytes", () => {
    expect(encodeMatrix("1".repeat(3000), "H")).toHaveLength(177);
    expect(encodeMatrix("ABC".repeat(600), "H")).toHaveLength(177);
  });
});

describe("levels and finder zones", () => {
  it.each([
    ["H", "Q"],
    ["Q", "M"],
    ["M", "L"],
    ["L", undefined],
    ["X", undefined],
  ])("weakerEcc(%s) is %s", (ecc, weaker) => {
    expect(weakerEcc(ecc as EccLevel)).toBe(weaker);
  });

  it.each([
    [0, 0, true],
    [7, 7, true],
    [8, 0, false],
    [0, 8, false],
    [7, 13, true],
    [7, 12, false],
    [13, 7, true],
    [13, 8, false],
    [20, 20, false],
    [12, 12, false],
  ])("inFinderZone(%i, %i, 21) is %s", (row, col, inside) => {
    expect(inFinderZone(row, col, 21)).toBe(inside);
  });

  it("gives the finder origins top left, top right, bottom left", () => {
    expect(finderOrigins(25)).toEqual([
      [0, 0],
      [0, 18],
      [18, 0],
    ]);
  });
});
