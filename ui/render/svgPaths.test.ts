import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { inFinderZone } from "../qr-model/encodeMatrix.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { ModuleShape, Style } from "../qr-model/style.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import {
  bodyPath,
  eyeBallPath,
  eyeFramePath,
  linearGradientPoints,
  round3,
  roundedRectPath,
  symbolBox,
} from "./svgPaths.ts";

const style = (fields: Partial<Style>): Style => ({ ...defaultStyle, ...fields });

/** An n × n matrix, light except for the listed [row, col] modules. */
function matrixWith(n: number, dark: [number, number][]): ModuleMatrix {
  const matrix = Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
  for (const [r, c] of dark) matrix[r][c] = true;
  return matrix;
}

const square =
  "M4,14L5,14A0,0 0 0 1 5,14L5,15A0,0 0 0 1 5,15L4,15A0,0 0 0 1 4,15L4,14A0,0 0 0 1 4,14Z";
const dotAt = (x: number, y: number) => roundedRectPath(x, y, 1, 1, [0.5, 0.5, 0.5, 0.5]);

describe("numbers", () => {
  it.each([
    [4, 4],
    [4.5, 4.5],
    [0.28, 0.28],
    [0.1464466, 0.146],
    [0.0005, 0.001],
    [-0.0004, -0],
    [1271.1724137931035, 1271.172],
  ])("round3(%d) is %d", (value, rounded) => {
    expect(round3(value)).toBe(rounded);
  });
});

describe("rectangles", () => {
  it("writes a rounded module with four arcs, clockwise", () => {
    expect(roundedRectPath(4, 4, 1, 1, [0.28, 0.28, 0.28, 0.28])).toBe(
      "M4.28,4L4.72,4A0.28,0.28 0 0 1 5,4.28L5,4.72A0.28,0.28 0 0 1 4.72,5L4.28,5A0.28,0.28 0 0 1 4,4.72L4,4.28A0.28,0.28 0 0 1 4.28,4Z",
    );
  });

  it("writes a dot as four half-module arcs", () => {
    const dot = dotAt(4, 4);
    expect(dot.startsWith("M4.5,4L4.5,4A0.5,0.5")).toBe(true);
    expect(dot.match(/A0\.5,0\.5 0 0 1/g)).toHaveLength(4);
  });

  it("rounds sums after the arithmetic and writes negative zero as 0", () => {
    expect(roundedRectPath(0.1, 0.2, 0.3, 0, [0, 0, 0, 0])).toBe(
      "M0.1,0.2L0.4,0.2A0,0 0 0 1 0.4,0.2L0.4,0.2A0,0 0 0 1 0.4,0.2L0.1,0.2A0,0 0 0 1 0.1,0.2L0.1,0.2A0,0 0 0 1 0.1,0.2Z",
    );
    expect(roundedRectPath(-0.0001, 0, 1, 1, [0, 0, 0, 0]).startsWith("M0,0L1,0")).toBe(true);
  });
});

describe("body", () => {
  it("draws a square module at row 10, column 0 with margin 4", () => {
    expect(bodyPath(matrixWith(21, [[10, 0]]), defaultStyle)).toBe(square);
  });

  it("never draws inside the finder zones and gives the empty text without body modules", () => {
    const corners: [number, number][] = [
      [0, 0],
      [7, 7],
      [0, 20],
      [7, 13],
      [20, 0],
      [13, 7],
    ];
    expect(bodyPath(matrixWith(21, corners), defaultStyle)).toBe("");
  });

  it("orders modules by row, then column", () => {
    const path = bodyPath(
      matrixWith(21, [
        [12, 15],
        [10, 9],
        [10, 8],
      ]),
      style({ margin: 0 }),
    );
    expect(path.match(/M[\d.]+,[\d.]+/g)).toEqual(["M8,10", "M9,10", "M15,12"]);
  });

  it.each<[ModuleShape, string]>([
    ["rounded", "M4.28,14L4.72,14A0.28,0.28 0 0 1 5,14.28"],
    ["dot", "M4.5,14L4.5,14A0.5,0.5 0 0 1 5,14.5"],
  ])("uses the %s radii", (moduleShape, start) => {
    expect(bodyPath(matrixWith(21, [[10, 0]]), style({ moduleShape })).startsWith(start)).toBe(
      true,
    );
  });

  describe("fluid", () => {
    const fluid = style({ moduleShape: "fluid" });

    it("makes a lone module a dot", () => {
      expect(bodyPath(matrixWith(21, [[10, 10]]), fluid)).toBe(dotAt(14, 14));
    });

    it("caps the two ends of a run", () => {
      expect(
        bodyPath(
          matrixWith(21, [
            [10, 10],
            [10, 11],
          ]),
          fluid,
        ),
      ).toBe(
        roundedRectPath(14, 14, 1, 1, [0.5, 0, 0, 0.5]) +
          roundedRectPath(15, 14, 1, 1, [0, 0.5, 0.5, 0]),
      );
    });

    it("rounds only the bottom-right corner below and right of dark neighbours", () => {
      const path = bodyPath(
        matrixWith(21, [
          [9, 10],
          [10, 9],
          [10, 10],
        ]),
        fluid,
      );
      expect(path.endsWith(roundedRectPath(14, 14, 1, 1, [0, 0, 0.5, 0]))).toBe(true);
    });

    it("ignores diagonal neighbours and dark modules in a finder zone", () => {
      expect(
        bodyPath(
          matrixWith(21, [
            [11, 11],
            [10, 10],
          ]),
          fluid,
        ),
      ).toBe(dotAt(14, 14) + dotAt(15, 15));
      // (8, 7) has its only dark neighbour (7, 7) inside the top-left zone.
      expect(
        bodyPath(
          matrixWith(21, [
            [7, 7],
            [8, 7],
          ]),
          fluid,
        ),
      ).toBe(dotAt(11, 12));
    });
  });
});

describe("eyes", () => {
  const matrix = matrixWith(21, []);

  it("draws the top-left frame as an outer and an inner square", () => {
    const topLeft =
      "M4,4L11,4A0,0 0 0 1 11,4L11,11A0,0 0 0 1 11,11L4,11A0,0 0 0 1 4,11L4,4A0,0 0 0 1 4,4ZM5,5L10,5A0,0 0 0 1 10,5L10,10A0,0 0 0 1 10,10L5,10A0,0 0 0 1 5,10L5,5A0,0 0 0 1 5,5Z";
    expect(eyeFramePath(matrix, defaultStyle).slice(0, topLeft.length + 1)).toBe(topLeft + "M");
  });

  it("places the frames top left, top right, bottom left with margin 0", () => {
    const starts = eyeFramePath(matrix, style({ margin: 0 })).match(/M[\d.]+,[\d.]+/g);
    expect(starts).toEqual(["M0,0", "M1,1", "M14,0", "M15,1", "M0,14", "M1,15"]);
  });

  it.each([
    ["rounded", "M6,4L9,4A2,2 0 0 1 11,6", "M6.4,5L8.6,5A1.4,1.4 0 0 1 10,6.4"],
    ["circle", "M7.5,4L7.5,4A3.5,3.5 0 0 1 11,7.5", "M7.5,5L7.5,5A2.5,2.5 0 0 1 10,7.5"],
    ["leaf", "M7.5,4L11,4A0,0 0 0 1 11,4L11,7.5A3.5,3.5 0 0 1 7.5,11L4,11A0,0", "M7.5,5L10,5A0,0"],
  ] as const)("shapes %s frames", (eyeFrameShape, outer, inner) => {
    const path = eyeFramePath(matrix, style({ eyeFrameShape }));
    const [first, second] = path.split("Z");
    expect(first.startsWith(outer)).toBe(true);
    expect(second.startsWith(inner)).toBe(true);
  });

  it.each([
    ["square", "M6,6L9,6A0,0 0 0 1 9,6"],
    ["rounded", "M6.9,6L8.1,6A0.9,0.9 0 0 1 9,6.9"],
    ["circle", "M7.5,6L7.5,6A1.5,1.5 0 0 1 9,7.5"],
  ] as const)("shapes %s balls 3 × 3 at two modules in", (eyeBallShape, start) => {
    const path = eyeBallPath(matrix, style({ eyeBallShape }));
    expect(path.startsWith(start)).toBe(true);
    expect(path.split("Z")).toHaveLength(4);
  });
});

describe("geometry", () => {
  it.each([
    [0, { x1: 0, y1: 0.5, x2: 1, y2: 0.5 }],
    [45, { x1: 0.146, y1: 0.146, x2: 0.854, y2: 0.854 }],
    [90, { x1: 0.5, y1: 0, x2: 0.5, y2: 1 }],
    [360, { x1: 0, y1: 0.5, x2: 1, y2: 0.5 }],
  ])("a linear gradient at %i° runs between %j", (angle, points) => {
    expect(linearGradientPoints(angle)).toEqual(points);
  });

  it.each([
    [4, null, 29, 29],
    [0, null, 21, 21],
    [4, { text: "", textColor: "#ffffff", bgColor: "#000000" }, 29, 36],
  ])("margin %i and band %j give a box of %i × %i", (margin, frame, width, height) => {
    expect(symbolBox(matrixWith(21, []), style({ margin, frame }))).toEqual({ width, height });
  });
});

describe("body path against the plain rectangle writer", () => {
  it("is the concatenation of one rectangle per body module for any matrix, shape and margin", () => {
    const shapes: ModuleShape[] = ["square", "rounded", "dot", "fluid"];
    fc.assert(
      fc.property(
        fc.integer({ min: 21, max: 41 }),
        fc.integer({ min: 0, max: 12 }),
        fc.constantFrom(...shapes),
        fc.infiniteStream(fc.boolean()),
        (n, margin, moduleShape, bits) => {
          const matrix = Array.from({ length: n }, () =>
            Array.from({ length: n }, () => bits.next().value),
          );
          const expected: string[] = [];
          const body = (r: number, c: number) =>
            r >= 0 && r < n && c >= 0 && c < n && matrix[r][c] && !inFinderZone(r, c, n);
          for (let r = 0; r < n; r++) {
            for (let c = 0; c < n; c++) {
              if (!body(r, c)) continue;
              const corner = (a: boolean, b: boolean) =>
                moduleShape !== "fluid" ? radius[moduleShape] : a || b ? 0 : 0.5;
              const radii = [
                corner(body(r - 1, c), body(r, c - 1)),
                corner(body(r - 1, c), body(r, c + 1)),
                corner(body(r + 1, c), body(r, c + 1)),
                corner(body(r + 1, c), body(r, c - 1)),
              ] as const;
              expected.push(roundedRectPath(c + margin, r + margin, 1, 1, radii));
            }
          }
          expect(bodyPath(matrix, style({ moduleShape, margin }))).toBe(expected.join(""));
        },
      ),
      { numRuns: 60 },
    );
  });
});

const radius: Record<string, number> = { square: 0, rounded: 0.28, dot: 0.5 };
