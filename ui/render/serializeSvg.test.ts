// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import { defaultStyle, type Style } from "../qr-model/style.ts";
import { mountQrSvg, spanishBand } from "../testing/mountQrSvg.ts";
import { serializeSvg, viewBoxSize } from "./serializeSvg.ts";
import { svgMarkup } from "./svgMarkup.ts";

afterEach(cleanup);

const shortUrl = "https://a.io"; // a 21 × 21 symbol at every level
const parse = (text: string) => new DOMParser().parseFromString(text, "image/svg+xml");

/** Element names, attributes (sorted) and text, for comparing drawings whatever the attribute order. */
function shape(node: Element): unknown {
  return {
    name: node.localName,
    attributes: [...node.attributes].map((a) => `${a.name}=${a.value}`).sort(),
    text: node.children.length === 0 ? node.textContent : undefined,
    children: [...node.children].map(shape),
  };
}

describe("serializeSvg", () => {
  it("writes the default design with both namespace declarations and no pixel size", () => {
    const text = serializeSvg(mountQrSvg(shortUrl));
    const root = parse(text).documentElement;
    expect(root.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(root.getAttribute("xmlns")).toBe("http://www.w3.org/2000/svg");
    expect(root.getAttribute("xmlns:xlink")).toBe("http://www.w3.org/1999/xlink");
    expect(root.getAttribute("viewBox")).toBe("0 0 29 29");
    expect(root.getAttribute("shape-rendering")).toBe("crispEdges");
    expect(root.hasAttribute("width") || root.hasAttribute("height")).toBe(false);
    expect(text.match(/xmlns=/g)).toHaveLength(1);
    expect(text).toMatch(/^<svg [^>]*><defs\/><rect /);
  });

  it("leaves the page's element as it was", () => {
    const live = mountQrSvg(shortUrl, { frame: spanishBand });
    const before = live.outerHTML;
    serializeSvg(live, 1024);
    expect(live.outerHTML).toBe(before);
  });

  it.each([
    ["no band at 1024", {}, 1024, "1024", "1024"],
    ["a band at 1024", { frame: spanishBand }, 1024, "1024", "1271"],
    ["a band at 512", { frame: spanishBand }, 512, "512", "636"],
    ["a band at 4096", { frame: spanishBand }, 4096, "4096", "5085"],
  ])("sets whole pixel sizes from the viewBox: %s", (_, style, width, w, h) => {
    const root = parse(serializeSvg(mountQrSvg(shortUrl, style), width)).documentElement;
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual([w, h]);
  });

  it("holds the same drawing as the file text, the fixed gradient id in place of the page's", () => {
    const style: Style = {
      ...defaultStyle,
      fg: { type: "gradient", kind: "linear", from: "#112233", to: "#4f46e5", angle: 45 },
      eyeBallColor: "#ff0000",
      logo: { dataUrl: "data:image/png;base64,AAAA", sizeRatio: 0.2, padding: 1 },
      frame: { text: "A & <B> \"c\" 'd'", textColor: "#ffffff", bgColor: "#000000" },
    };
    const live = mountQrSvg(shortUrl, style);
    expect(live.querySelector("linearGradient")!.id).not.toBe("qr-fg-gradient");

    const exported = parse(serializeSvg(live)).documentElement;
    const fileText = parse(svgMarkup(encodeMatrix(shortUrl, style.ecc), style)).documentElement;
    fileText.setAttribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
    expect(shape(exported)).toEqual(shape(fileText));
  });
});

describe("viewBoxSize", () => {
  const svgWith = (viewBox?: string) => {
    const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
    if (viewBox !== undefined) svg.setAttribute("viewBox", viewBox);
    return svg;
  };

  it.each([
    ["0 0 29 36", 29, 36],
    ["  0\t0 \n 33   40 ", 33, 40],
    ["0 0 29.5 7.25", 29.5, 7.25],
    [undefined, 1, 1],
  ])("reads %j as %d × %d", (viewBox, width, height) => {
    expect(viewBoxSize(svgWith(viewBox))).toEqual({ width, height });
  });
});
