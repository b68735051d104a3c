import { describe, expect, it } from "vitest";
import { encodeMatrix, QrCapacityError } from "../qr-model/encodeMatrix.ts";
import type { CloudPayload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { svgMarkup } from "../render/svgMarkup.ts";
import { cloudDesign } from "./cloudPayload.ts";

const payload = (url: string): CloudPayload => ({
  kind: "cloud",
  uuid: "c-1",
  url,
  title: "Poster",
  target: "",
  visits: 0,
  revision: 3,
});

describe("cloudDesign", () => {
  it.each<[string, Style]>([
    ["the default style", defaultStyle],
    [
      "level H with its own colours",
      {
        ...defaultStyle,
        ecc: "H",
        fg: { type: "solid", color: "#112233" },
        bg: "#fafafa",
      },
    ],
  ])("gives the design at once, drawn from the short link with %s", (_name, style) => {
    const design = cloudDesign(payload("https://vtlx.io/c1"), style);
    expect(design).toEqual({
      style,
      svg: svgMarkup(encodeMatrix("https://vtlx.io/c1", style.ecc), style),
    });
  });

  it("throws the encoder's capacity error when the link does not fit", () => {
    const long = payload(`https://vtlx.io/${"x".repeat(3000)}`);
    expect(() => cloudDesign(long, { ...defaultStyle, ecc: "H" })).toThrow(QrCapacityError);
  });
});
