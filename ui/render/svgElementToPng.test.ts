// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { mountQrSvg, spanishBand } from "../testing/mountQrSvg.ts";
import { rasterizeSvg } from "./rasterizeSvg.ts";
import { serializeSvg } from "./serializeSvg.ts";
import { svgElementToPng } from "./svgElementToPng.ts";

vi.mock("./rasterizeSvg.ts", () => ({ rasterizeSvg: vi.fn(async () => new Uint8Array([7])) }));
const rasterize = vi.mocked(rasterizeSvg);

afterEach(() => {
  cleanup();
  rasterize.mockClear();
});

describe("svgElementToPng", () => {
  it.each([
    ["21 × 21, margin 4", {}, 1024, 1024],
    ["with a band", { frame: spanishBand }, 1024, 1271],
    ["with a band", { frame: spanishBand }, 512, 636],
    ["with a band", { frame: spanishBand }, 4096, 5085],
    ["margin 0 with a band", { margin: 0, frame: spanishBand }, 2048, 2731],
  ])("rasterises the drawing (%s) at %d × %d", async (_, style, width, height) => {
    const svg = mountQrSvg("https://a.io", style);
    await expect(svgElementToPng(svg, width)).resolves.toEqual(new Uint8Array([7]));
    expect(rasterize).toHaveBeenCalledExactlyOnceWith(serializeSvg(svg, width), width, height);
  });

  it("treats an element without a viewBox as square", async () => {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    await svgElementToPng(svg, 2048);
    expect(rasterize.mock.calls[0].slice(1)).toEqual([2048, 2048]);
    expect(rasterize.mock.calls[0][0]).toMatch(/ width="2048" height="2048"/);
  });
});
