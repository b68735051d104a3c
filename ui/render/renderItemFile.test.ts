import { afterEach, describe, expect, it, vi } from "vitest";
import { QrCapacityError, encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { Payload } from "../qr-model/payload.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import { defaultStyle, type Style } from "../qr-model/style.ts";
import { rasterizeSvg } from "./rasterizeSvg.ts";
import { renderItemFile } from "./renderItemFile.ts";
import { svgMarkup } from "./svgMarkup.ts";

vi.mock("./rasterizeSvg.ts", () => ({ rasterizeSvg: vi.fn(async () => new Uint8Array([1, 2])) }));
const rasterize = vi.mocked(rasterizeSvg);
afterEach(() => rasterize.mockClear());

const url: Payload = { kind: "url", url: "a.io/menu/2025" };
const banded: Style = {
  ...defaultStyle,
  frame: { text: "ESCANÉAME", textColor: "#ffffff", bgColor: "#000000" },
};

describe("renderItemFile", () => {
  it("gives the UTF-8 bytes of the file text for SVG", async () => {
    const matrix = encodeMatrix(payloadToText(url), banded.ecc);
    const bytes = await renderItemFile({ payload: url }, banded, { kind: "svg" });
    expect(bytes).toEqual(new TextEncoder().encode(svgMarkup(matrix, banded)));
    const text = new TextDecoder().decode(bytes);
    expect(text).toContain(">ESCANÉAME</text>");
    const rootTag = text.slice(0, text.indexOf(">"));
    expect(rootTag).toBe(
      '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 33 40" shape-rendering="crispEdges"',
    );
    expect(rasterize).not.toHaveBeenCalled();
  });

  it("rasterises at the rounded height while the text keeps the exact one", async () => {
    const matrix = encodeMatrix(payloadToText(url), banded.ecc);
    expect(matrix).toHaveLength(25); // W 33, H 40 with margin 4 and the band
    const bytes = await renderItemFile({ payload: url }, banded, { kind: "png", pixelSize: 2048 });
    expect(bytes).toEqual(new Uint8Array([1, 2]));
    const [text, width, height] = rasterize.mock.calls[0];
    expect([width, height]).toEqual([2048, 2482]);
    expect(text).toBe(svgMarkup(matrix, banded, 2048));
    expect(text).toContain('width="2048" height="2482.4242424242425"');
  });

  it("uses the style's level and raises the encoder's capacity error without drawing", async () => {
    const long: Payload = { kind: "text", text: "x".repeat(2500) };
    const high = { ...defaultStyle, ecc: "H" as const };
    await expect(renderItemFile({ payload: long }, high, { kind: "svg" })).rejects.toBeInstanceOf(
      QrCapacityError,
    );
    await expect(
      renderItemFile({ payload: long }, high, { kind: "png", pixelSize: 512 }),
    ).rejects.toMatchObject({ ecc: "H", dataLength: 2500 });
    expect(rasterize).not.toHaveBeenCalled();
    await expect(
      renderItemFile({ payload: long }, { ...high, ecc: "L" }, { kind: "svg" }),
    ).resolves.toBeInstanceOf(Uint8Array);
  });
});
