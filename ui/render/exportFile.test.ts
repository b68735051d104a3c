// @vitest-environment jsdom
import { cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost, OperationKey } from "../testing/fakeHost.ts";
import { exportPng, exportSvg } from "./exportFile.ts";
import { mountQrSvg, spanishBand } from "../testing/mountQrSvg.ts";
import { rasterizeSvg } from "./rasterizeSvg.ts";

vi.mock("./rasterizeSvg.ts", () => ({ rasterizeSvg: vi.fn() }));
const rasterize = vi.mocked(rasterizeSvg);
const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]);

let host: InstalledFakeHost;
afterEach(() => {
  cleanup();
  host.remove();
  rasterize.mockReset();
});

/** A host whose save dialog picks `path` (null: cancelled), and which takes every write. */
function hostChoosing(path: string | null, fail: Partial<Record<OperationKey, string>> = {}) {
  const handlers = Object.fromEntries(
    Object.entries(fail).map(([operation, text]) => [
      operation,
      () => {
        throw text;
      },
    ]),
  );
  host = installFakeHost({ script: { savePath: path }, handlers });
}

const writes = () => host.calls.filter((c) => c.operation === "write");

describe("exportSvg", () => {
  it("proposes the base name with one SVG filter and writes the serialised drawing", async () => {
    hostChoosing("/home/ana/Escritorio/vey-url.svg");
    const svg = mountQrSvg("https://a.io", { frame: spanishBand });
    await expect(exportSvg(svg, "vey-url")).resolves.toBe(true);
    expect(host.calls[0]).toEqual({
      service: "dialog",
      operation: "save",
      body: {
        options: { defaultPath: "vey-url.svg", filters: [{ name: "SVG", extensions: ["svg"] }] },
      },
      headers: undefined,
    });
    expect(writes()).toHaveLength(1);
    const { body, headers } = writes()[0];
    expect(headers).toEqual({ path: encodeURIComponent("/home/ana/Escritorio/vey-url.svg") });
    const bytes = body as Uint8Array;
    expect([...bytes.subarray(0, 4)]).toEqual([0x3c, 0x73, 0x76, 0x67]); // "<svg", no byte-order mark
    const text = new TextDecoder().decode(bytes);
    expect(text).toContain("ESCANÉAME");
    const root = new DOMParser().parseFromString(text, "image/svg+xml").documentElement;
    expect(root.getAttribute("viewBox")).toBe("0 0 29 36");
    expect(root.getAttribute("xmlns:xlink")).toBe("http://www.w3.org/1999/xlink");
    expect(root.hasAttribute("width") || root.hasAttribute("height")).toBe(false);
  });

  it("writes nothing when the dialog is cancelled", async () => {
    hostChoosing(null);
    await expect(exportSvg(mountQrSvg("https://a.io"), "vey-url")).resolves.toBe(false);
    expect(host.calls.map((c) => c.operation)).toEqual(["save"]);
  });
});

describe("exportPng", () => {
  it("asks for the path first, then rasterises at the width and writes the PNG bytes", async () => {
    let choose!: (path: string) => void;
    host = installFakeHost({
      handlers: { "dialog save": () => new Promise((resolve) => (choose = resolve)) },
    });
    rasterize.mockResolvedValue(pngBytes);
    const exported = exportPng(
      mountQrSvg("https://a.io", { frame: spanishBand }),
      4096,
      "vey-text",
    );
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    expect(host.calls[0].body).toEqual({
      options: { defaultPath: "vey-text.png", filters: [{ name: "PNG", extensions: ["png"] }] },
    });
    expect(rasterize).not.toHaveBeenCalled();

    choose("/tmp/vey-text.png");
    await expect(exported).resolves.toBe(true);
    expect(rasterize).toHaveBeenCalledExactlyOnceWith(
      expect.stringContaining('height="5085"'),
      4096,
      5085,
    );
    expect(writes()).toEqual([
      {
        service: "fs",
        operation: "write",
        body: pngBytes,
        headers: { path: encodeURIComponent("/tmp/vey-text.png") },
      },
    ]);
  });

  it("neither rasterises nor writes when the dialog is cancelled", async () => {
    hostChoosing(null);
    await expect(exportPng(mountQrSvg("https://a.io"), 1024, "vey-url")).resolves.toBe(false);
    expect(rasterize).not.toHaveBeenCalled();
    expect(writes()).toEqual([]);
  });

  it("writes nothing when rasterising fails, and passes the rasteriser's error on", async () => {
    hostChoosing("/tmp/vey-url.png");
    const failure = new Error("No se pudo codificar el PNG");
    rasterize.mockRejectedValue(failure);
    await expect(exportPng(mountQrSvg("https://a.io"), 1024, "vey-url")).rejects.toBe(failure);
    expect(writes()).toEqual([]);
  });
});

describe("exportSvg and exportPng", () => {
  it.each([
    ["the dialog", "dialog save", "dialog failed"],
    ["the write", "fs write", "forbidden path: /tmp/vey-url.svg"],
  ])("pass the host's text up unchanged when %s fails", async (_, operation, text) => {
    rasterize.mockResolvedValue(pngBytes);
    hostChoosing("/tmp/vey-url.svg", { [operation]: text });
    const svg = mountQrSvg("https://a.io");
    await expect(exportSvg(svg, "vey-url")).rejects.toBe(text);
    await expect(exportPng(svg, 512, "vey-url")).rejects.toBe(text);
  });
});
