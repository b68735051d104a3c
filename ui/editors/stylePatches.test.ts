import { describe, expect, it } from "vitest";
import { defaultStyle } from "../qr-model/style.ts";
import type { GradientPaint, Logo, Paint, Style } from "../qr-model/style.ts";
import {
  baseColor,
  logoFromDataUrl,
  newFrameBand,
  optionalColor,
  patchStyle,
  switchFill,
} from "./stylePatches.ts";

const gradient = (fields: Partial<GradientPaint> = {}): GradientPaint => ({
  type: "gradient",
  kind: "radial",
  from: "#ff0000",
  to: "#00ff00",
  angle: 120,
  ...fields,
});

describe("patchStyle", () => {
  it("replaces only the given fields and leaves the original style untouched", () => {
    const before: Style = {
      ...defaultStyle,
      logo: { dataUrl: "data:x", sizeRatio: 0.3, padding: 2 },
    };
    const snapshot = structuredClone(before);
    const after = patchStyle(before, { margin: 7, frame: newFrameBand("HI") });
    expect(after).toEqual({ ...snapshot, margin: 7, frame: newFrameBand("HI") });
    expect(after.logo).toBe(before.logo);
    expect(before).toEqual(snapshot);
  });
});

describe("baseColor", () => {
  it.each<[string, Paint, string]>([
    ["a solid paint's colour", { type: "solid", color: "#123456" }, "#123456"],
    ["a gradient's start", gradient(), "#ff0000"],
  ])("is %s", (_, paint, expected) => {
    expect(baseColor(paint)).toBe(expected);
  });
});

describe("switchFill", () => {
  it("turns a solid fill into a linear gradient from its colour, and back", () => {
    const solid: Paint = { type: "solid", color: "#123456" };
    const toGradient = switchFill(solid, "gradient");
    expect(toGradient).toEqual({
      type: "gradient",
      kind: "linear",
      from: "#123456",
      to: "#4f46e5",
      angle: 45,
    });
    expect(switchFill(toGradient, "solid")).toEqual(solid);
  });

  it("forgets the gradient's end, kind and angle: the next gradient starts afresh", () => {
    const solid = switchFill(gradient(), "solid");
    expect(solid).toEqual({ type: "solid", color: "#ff0000" });
    expect(switchFill(solid, "gradient")).toEqual({
      type: "gradient",
      kind: "linear",
      from: "#ff0000",
      to: "#4f46e5",
      angle: 45,
    });
  });

  it.each<Paint>([{ type: "solid", color: "#abcdef" }, gradient()])(
    "keeps a paint that already has the chosen type (%o)",
    (paint) => {
      expect(switchFill(paint, paint.type)).toBe(paint);
    },
  );
});

describe("optionalColor", () => {
  it.each([
    [true, "#4f46e5"],
    [false, null],
  ])("ticked %s gives %s", (checked, expected) => {
    expect(optionalColor(checked, "#4f46e5")).toBe(expected);
  });
});

describe("logoFromDataUrl", () => {
  it.each<[string, Logo | null, Logo]>([
    [
      "a first logo gets the new-logo size and padding",
      null,
      { dataUrl: "data:b", sizeRatio: 0.2, padding: 1 },
    ],
    [
      "a replacement keeps the size and padding already chosen",
      { dataUrl: "data:a", sizeRatio: 0.3, padding: 2 },
      { dataUrl: "data:b", sizeRatio: 0.3, padding: 2 },
    ],
  ])("%s", (_, replaced, expected) => {
    expect(logoFromDataUrl("data:b", replaced)).toEqual(expected);
  });
});

describe("newFrameBand", () => {
  it("carries the given text with white text on a near-black band", () => {
    expect(newFrameBand("ESCANÉAME")).toEqual({
      text: "ESCANÉAME",
      textColor: "#ffffff",
      bgColor: "#111111",
    });
  });
});
