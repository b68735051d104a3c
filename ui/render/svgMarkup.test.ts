import { describe, expect, it } from "vitest";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import { svgMarkup } from "./svgMarkup.ts";
import { eyeBallPath, eyeFramePath } from "./svgPaths.ts";

const style = (fields: Partial<Style>): Style => ({ ...defaultStyle, ...fields });
const blank = (n: number): ModuleMatrix =>
  Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
const band = (text: string) => ({ text, textColor: "#ffffff", bgColor: "#111111" });
const attr = (markup: string, element: string, name: string) =>
  new RegExp(`<${element}[^>]* ${name}="([^"]*)"`).exec(markup)?.[1];

describe("svgMarkup", () => {
  it("writes the default drawing element by element, with start and end tags", () => {
    const m = blank(21);
    expect(svgMarkup(m, defaultStyle)).toBe(
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" shape-rendering="crispEdges">' +
        "<defs></defs>" +
        '<rect x="0" y="0" width="29" height="29" fill="#ffffff"></rect>' +
        '<path d="" fill="#000000" data-qr="body"></path>' +
        `<path d="${eyeFramePath(m, defaultStyle)}" fill="#000000" fill-rule="evenodd" data-qr="eye-frame"></path>` +
        `<path d="${eyeBallPath(m, defaultStyle)}" fill="#000000" data-qr="eye-ball"></path>` +
        "</svg>",
    );
  });

  it("writes a linear gradient and paints body and balls with it, frames with their colour", () => {
    const markup = svgMarkup(
      blank(21),
      style({
        moduleShape: "dot",
        fg: { type: "gradient", kind: "linear", from: "#000000", to: "#4f46e5", angle: 45 },
        eyeFrameColor: "#111111",
      }),
    );
    expect(markup).toContain(
      '<defs><linearGradient id="qr-fg-gradient" x1="0.146" y1="0.146" x2="0.854" y2="0.854">' +
        '<stop offset="0%" stop-color="#000000"></stop><stop offset="100%" stop-color="#4f46e5"></stop>' +
        "</linearGradient></defs>",
    );
    expect(attr(markup, "svg", "shape-rendering")).toBe("geometricPrecision");
    expect(markup).toMatch(/fill="url\(#qr-fg-gradient\)" data-qr="body"/);
    expect(markup).toMatch(/fill="#111111" fill-rule="evenodd" data-qr="eye-frame"/);
    expect(markup).toMatch(/fill="url\(#qr-fg-gradient\)" data-qr="eye-ball"/);
  });

  it("writes a radial gradient at the centre and keeps nothing of the angle", () => {
    const markup = svgMarkup(
      blank(21),
      style({
        fg: { type: "gradient", kind: "radial", from: "#000000", to: "#ff0000", angle: 90 },
      }),
    );
    expect(markup).toContain('<radialGradient id="qr-fg-gradient" cx="0.5" cy="0.5" r="0.5"><stop');
  });

  it.each([
    [1, 1, 0.5],
    [0.5, 0.5, 0.5],
    [0, 0, 0],
  ])("puts a logo with padding %d on a centred backing with rx %d", (padding, rx) => {
    const markup = svgMarkup(
      blank(25),
      style({ logo: { dataUrl: "data:image/png;base64,AA==", sizeRatio: 0.2, padding } }),
    );
    const backing = 7 - 2 * (1 - padding);
    expect(markup).toContain(
      `<rect x="${13 + (1 - padding)}" y="${13 + (1 - padding)}" width="${backing}" height="${backing}" rx="${rx}" fill="#ffffff"></rect>` +
        '<image href="data:image/png;base64,AA==" x="14" y="14" width="5" height="5" preserveAspectRatio="xMidYMid meet"></image></svg>',
    );
  });

  it("draws the band under the square with its text centred", () => {
    const markup = svgMarkup(blank(21), style({ frame: band("Escanéame") }));
    expect(attr(markup, "svg", "viewBox")).toBe("0 0 29 36");
    expect(markup).toContain('<rect x="0" y="0" width="29" height="29" fill="#ffffff"></rect>');
    expect(markup).toContain(
      '<rect x="0" y="29" width="29" height="7" fill="#111111"></rect>' +
        '<text x="14.5" y="32.5" fill="#ffffff" font-size="3.5" font-family="system-ui, -apple-system, Segoe UI, sans-serif" font-weight="600" text-anchor="middle" dominant-baseline="central">Escanéame</text></svg>',
    );
  });

  it("escapes the five special characters in band text and attributes", () => {
    const markup = svgMarkup(
      blank(21),
      style({
        frame: band(`<a href="x">&'`),
        logo: { dataUrl: `a"b&c`, sizeRatio: 0.2, padding: 1 },
      }),
    );
    expect(markup).toContain(">&lt;a href=&quot;x&quot;&gt;&amp;&#x27;</text>");
    expect(markup).toContain('href="a&quot;b&amp;c"');
  });

  it("keeps an empty band text as an empty element", () => {
    expect(svgMarkup(blank(21), style({ frame: band("") }))).toMatch(
      /dominant-baseline="central"><\/text><\/svg>$/,
    );
  });

  it.each([
    [1024, null, "1024", "1024"],
    [1024, band("x"), "1024", "1271.1724137931035"],
    [22, band("x"), "22", "27.310344827586206"],
  ])(
    "sizes a drawing of %i pixels (band %j) as %s × %s after the viewBox",
    (pixelSize, frame, width, height) => {
      const markup = svgMarkup(blank(21), style({ frame }), pixelSize);
      expect(markup).toMatch(
        new RegExp(`viewBox="[^"]*" width="${width}" height="${height}" shape-rendering=`),
      );
    },
  );
});
