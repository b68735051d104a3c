import { describe, expect, it } from "vitest";
import fc from "fast-check";
import {
  contrastRatio,
  designWarnings,
  parseHexColor,
  relativeLuminance,
  weakestContrast,
} from "./designWarnings.ts";
import type { DesignWarning } from "./designWarnings.ts";
import { defaultStyle } from "./style.ts";
import type { Paint, Style } from "./style.ts";

const style = (fields: Partial<Style>): Style => ({ ...defaultStyle, ...fields });
const gradient = (from: string, to: string): Paint => ({
  type: "gradient",
  kind: "linear",
  from,
  to,
  angle: 45,
});
const logo = (sizeRatio: number, padding: number) => ({ dataUrl: "data:,", sizeRatio, padding });

describe("colour arithmetic", () => {
  it.each([
    ["#ff8000", { r: 255, g: 128, b: 0 }],
    ["#FFF", { r: 255, g: 255, b: 255 }],
    ["abc", { r: 170, g: 187, b: 204 }],
    ["#1g2h3i", { r: 1, g: 2, b: 3 }],
    ["#g1", { r: 0, g: 0, b: 0 }],
    ["#12345678", { r: 18, g: 52, b: 86 }],
    ["12#3456", { r: 18, g: 52, b: 86 }],
    ["# +f-f", { r: 0, g: 15, b: 15 }],
    ["", { r: 0, g: 0, b: 0 }],
  ])("parseHexColor(%j)", (text, rgb) => {
    expect(parseHexColor(text)).toEqual(rgb);
  });

  it("uses the 0.03928 threshold of the luminance formula", () => {
    // 10/255 = 0.0392...: below the threshold, so divided by 12.92.
    expect(relativeLuminance("#0a0a0a")).toBeCloseTo(10 / 255 / 12.92, 12);
    expect(relativeLuminance("#ffffff")).toBe(1);
    expect(relativeLuminance("#000000")).toBe(0);
  });

  it("computes the ratio in either order", () => {
    expect(contrastRatio("#000000", "#ffffff")).toBe(21);
    expect(contrastRatio("#959595", "#ffffff")).toBeCloseTo(2.995, 3);
    expect(contrastRatio("#ffffff", "#959595")).toBe(contrastRatio("#959595", "#ffffff"));
  });

  it.each([
    ["the weaker to colour", gradient("#000000", "#cccccc"), "#cccccc"],
    ["from on equal ratios", gradient("#777777", "#777777"), "#777777"],
    ["the solid colour", { type: "solid", color: "#123456" } as Paint, "#123456"],
  ])("weakestContrast picks %s", (_name, paint, color) => {
    expect(weakestContrast(paint, "#ffffff").color).toBe(color);
  });

  it("reports the earlier of two colours with equal ratios", () => {
    expect(weakestContrast(gradient("#aaaaaa", "#AAAAAA"), "#ffffff").color).toBe("#aaaaaa");
  });
});

describe("designWarnings", () => {
  it.each<[string, Style, number, DesignWarning[]]>([
    ["the default style", defaultStyle, 21, []],
    [
      "grey of ratio 2.995",
      style({ fg: { type: "solid", color: "#959595" } }),
      21,
      [{ id: "contrast", params: { color: "#959595", ratio: "3.0", min: 3 } }],
    ],
    ["grey of ratio 3.03", style({ fg: { type: "solid", color: "#949494" } }), 21, []],
    [
      "white on black",
      style({ fg: { type: "solid", color: "#ffffff" }, bg: "#000000" }),
      21,
      [{ id: "inverted" }],
    ],
    [
      "paint equal to the background",
      style({ fg: { type: "solid", color: "#336699" }, bg: "#336699" }),
      21,
      [{ id: "contrast", params: { color: "#336699", ratio: "1.0", min: 3 } }],
    ],
    [
      "gradient reported with its weaker to",
      style({ fg: gradient("#000000", "#dddddd") }),
      21,
      [{ id: "contrast", params: { color: "#dddddd", ratio: "1.4", min: 3 } }],
    ],
    [
      "background darker than both gradient colours",
      style({ fg: gradient("#ffffff", "#eeeeee"), bg: "#000000" }),
      21,
      [{ id: "inverted" }],
    ],
    [
      "background between the gradient colours is not inverted",
      style({ fg: gradient("#ffffff", "#000000"), bg: "#000000" }),
      21,
      [{ id: "contrast", params: { color: "#000000", ratio: "1.0", min: 3 } }],
    ],
    ["a logo of exactly a quarter of the area", style({ ecc: "H", logo: logo(0.38, 1.5) }), 25, []],
    [
      "a logo just over a quarter",
      style({ ecc: "H", logo: logo(0.36, 1.5) }),
      21,
      [{ id: "logo-coverage", params: { coverage: 25, max: 25 } }],
    ],
    [
      "a small logo at Q",
      style({ ecc: "Q", logo: logo(0.05, 0) }),
      21,
      [{ id: "logo-ecc", params: { ecc: "Q" } }],
    ],
    [
      "everything at once, in order",
      style({
        ecc: "L",
        logo: logo(0.4, 4),
        fg: { type: "solid", color: "#fefefe" },
        bg: "#fdfdfd",
      }),
      21,
      [
        { id: "logo-coverage", params: { coverage: 61, max: 25 } },
        { id: "logo-ecc", params: { ecc: "L" } },
        { id: "contrast", params: { color: "#fefefe", ratio: "1.0", min: 3 } },
        { id: "inverted" },
      ],
    ],
    [
      "malformed colours read as black",
      style({ fg: { type: "solid", color: "oops" }, bg: "#zzzzzz" }),
      21,
      [{ id: "contrast", params: { color: "oops", ratio: "1.0", min: 3 } }],
    ],
  ])("%s", (_name, given, n, warnings) => {
    expect(designWarnings(given, n)).toEqual(warnings);
  });

  it("returns for any colours and logo numbers", () => {
    const color = fc.string({ unit: "binary", maxLength: 9 });
    fc.assert(
      fc.property(
        color,
        color,
        color,
        fc.double(),
        fc.double(),
        fc.integer({ min: 21, max: 177 }),
        (a, b, bg, size, pad, n) => {
          const result = designWarnings(
            style({ fg: gradient(a, b), bg, logo: logo(size, pad) }),
            n,
          );
          expect(Array.isArray(result)).toBe(true);
        },
      ),
    );
  });
});
