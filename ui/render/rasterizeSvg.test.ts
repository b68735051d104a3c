// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { rasterizeSvg } from "./rasterizeSvg.ts";

/** What the fake web view saw, in order. */
let events: string[];
let blobs: Blob[];
let imageLoads: boolean;
let context: { drawImage: ReturnType<typeof vi.fn> } | null;
let encoded: Blob | null;

class FakeImage {
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(url: string) {
    events.push(`load ${url}`);
    queueMicrotask(() => (imageLoads ? this.onload?.() : this.onerror?.()));
  }
}

beforeEach(() => {
  events = [];
  blobs = [];
  imageLoads = true;
  context = { drawImage: vi.fn(() => void events.push("draw")) };
  encoded = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: "image/png" });
  vi.stubGlobal("Image", FakeImage);
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      blobs.push(blob);
      events.push("url");
      return "blob:vey/1";
    },
    revokeObjectURL: (url: string) => void events.push(`revoke ${url}`),
  });
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (
    this: HTMLCanvasElement,
  ) {
    events.push(`canvas ${this.width}x${this.height}`);
    return context as never;
  });
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((callback, ...options) => {
    events.push(`encode ${options.join(",")}`);
    setTimeout(() => callback(encoded));
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("rasterizeSvg", () => {
  it("loads the text as an SVG image, draws it over the whole canvas and returns the PNG", async () => {
    const text = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 36"><text>É</text></svg>';
    const png = await rasterizeSvg(text, 1024, 1271);
    expect(png).toEqual(new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
    expect(blobs[0].type).toBe("image/svg+xml;charset=utf-8");
    await expect(blobs[0].text()).resolves.toBe(text);
    expect(context!.drawImage).toHaveBeenCalledWith(expect.any(FakeImage), 0, 0, 1024, 1271);
    expect(events).toEqual([
      "url",
      "load blob:vey/1",
      "canvas 1024x1271",
      "draw",
      "encode image/png",
      "revoke blob:vey/1",
    ]);
  });

  it.each([
    [
      "the image does not load",
      () => (imageLoads = false),
      "No se pudo rasterizar el SVG",
      ["url", "load blob:vey/1", "revoke blob:vey/1"],
    ],
    [
      "there is no 2D context",
      () => (context = null),
      "El canvas no está disponible",
      ["url", "load blob:vey/1", "canvas 512x636", "revoke blob:vey/1"],
    ],
    [
      "the encoder gives nothing",
      () => (encoded = null),
      "No se pudo codificar el PNG",
      ["url", "load blob:vey/1", "canvas 512x636", "draw", "encode image/png", "revoke blob:vey/1"],
    ],
  ])("fails when %s, and still releases the URL", async (_, breakIt, message, seen) => {
    breakIt();
    const failure = await rasterizeSvg("<svg/>", 512, 636).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
    expect(events).toEqual(seen);
  });

  it("draws each image on a canvas it is given, resized (and so cleared) first", async () => {
    const canvas = document.createElement("canvas");
    const resized: string[] = [];
    for (const [width, height] of [
      [1024, 1271],
      [1024, 1271],
      [512, 512],
    ]) {
      canvas.width = 7; // what an earlier image left, overwritten before the next draw
      const png = await rasterizeSvg("<svg/>", width, height, canvas);
      expect(png).toEqual(new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
      resized.push(`${canvas.width}x${canvas.height}`);
    }
    expect(resized).toEqual(["1024x1271", "1024x1271", "512x512"]);
    expect(events.filter((event) => event.startsWith("canvas"))).toEqual([
      "canvas 1024x1271",
      "canvas 1024x1271",
      "canvas 512x512",
    ]);
  });
});
