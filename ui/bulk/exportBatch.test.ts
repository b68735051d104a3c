// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost } from "../testing/fakeHost.ts";
import type { Payload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { rasterizeSvg } from "../render/rasterizeSvg.ts";
import { renderItemFile } from "../render/renderItemFile.ts";
import { exportBatch } from "./exportBatch.ts";
import type { BulkRow } from "./importCsv.ts";

vi.mock("../render/rasterizeSvg.ts", () => ({
  rasterizeSvg: vi.fn(async () => new Uint8Array([0x89, 0x50])),
}));
const rasterize = vi.mocked(rasterizeSvg);

let host: InstalledFakeHost;
afterEach(() => {
  host.remove();
  rasterize.mockClear();
});

const row = (line: number, name: string, url: string): BulkRow => ({
  line,
  name,
  payload: { kind: "url", url } satisfies Payload,
  errors: [],
});

const tooLong = "https://example.com/" + "a".repeat(3000);

/** The paths written, in order. */
const writtenPaths = () =>
  host.calls
    .filter((call) => call.service === "fs" && call.operation === "write")
    .map((call) => decodeURIComponent(call.headers!.path));

describe("exportBatch", () => {
  it("writes one SVG file per item under unique names and reports progress after each", async () => {
    host = installFakeHost();
    const items = [
      row(2, "Menu", "a.example/1"),
      row(3, "menu", "a.example/2"),
      row(5, "", "a.example/3"),
      row(9, "a/b", "a.example/4"),
    ];
    const progress: [number, number][] = [];
    const result = await exportBatch({
      items,
      style: defaultStyle,
      format: { kind: "svg" },
      directory: "/home/ana/QR",
      onProgress: (done, total) => progress.push([done, total]),
    });

    expect(result).toEqual({ written: 4, failures: [] });
    expect(progress).toEqual([
      [1, 4],
      [2, 4],
      [3, 4],
      [4, 4],
    ]);
    expect(host.calls.filter((call) => call.service === "path").map((call) => call.body)).toEqual([
      { paths: ["/home/ana/QR", "Menu.svg"] },
      { paths: ["/home/ana/QR", "menu-2.svg"] },
      { paths: ["/home/ana/QR", "vey-0003.svg"] },
      { paths: ["/home/ana/QR", "a-b.svg"] },
    ]);
    const writes = host.calls.filter((call) => call.operation === "write");
    expect(writes[2].body).toEqual(await renderItemFile(items[2], defaultStyle, { kind: "svg" }));
    expect(rasterize).not.toHaveBeenCalled();
  });

  it("rasterises PNG files at the pixel size on one canvas for the batch and names them .png", async () => {
    host = installFakeHost();
    const result = await exportBatch({
      items: [row(2, "poster", "a.example"), row(3, "flyer", "a.example/2")],
      style: defaultStyle,
      format: { kind: "png", pixelSize: 1024 },
      directory: "/out",
    });
    expect(result).toEqual({ written: 2, failures: [] });
    expect(rasterize.mock.calls.map(([, width, height]) => [width, height])).toEqual([
      [1024, 1024],
      [1024, 1024],
    ]);
    const [first, second] = rasterize.mock.calls.map((call) => call[3]);
    expect(first).toBeInstanceOf(HTMLCanvasElement);
    expect(second).toBe(first);
    expect(writtenPaths()).toEqual(["/out/poster.png", "/out/flyer.png"]);
    expect(host.calls.at(-1)!.body).toEqual(new Uint8Array([0x89, 0x50]));
  });

  it("records each failed row with its reason and goes on with the next", async () => {
    host = installFakeHost({
      handlers: {
        "fs write": (call, scripted) => {
          if (!call.headers!.path.includes("locked")) return scripted();
          throw "failed to open file at path: /out/locked.svg with error: Permission denied";
        },
        "path join": (call, scripted) => {
          if ((call.body as { paths: string[] }).paths[1] !== "odd.svg") return scripted();
          throw "join refused";
        },
      },
    });
    const result = await exportBatch({
      items: [
        row(2, "first", "a.example/1"),
        row(3, "huge", tooLong),
        row(4, "locked", "a.example/2"),
        row(6, "odd", "a.example/3"),
        row(7, "last", "a.example/4"),
      ],
      style: { ...defaultStyle, ecc: "H" },
      format: { kind: "svg" },
      directory: "/out",
    });
    expect(result).toEqual({
      written: 2,
      failures: [
        { line: 3, reason: "capacity" },
        { line: 4, reason: "write" },
        { line: 6, reason: "write" },
      ],
    });
    expect(writtenPaths()).toEqual(["/out/first.svg", "/out/locked.svg", "/out/last.svg"]);
  });

  it("counts a failed rasterisation as a write failure", async () => {
    host = installFakeHost();
    rasterize.mockRejectedValueOnce(new Error("No se pudo rasterizar el SVG"));
    const result = await exportBatch({
      items: [row(2, "a", "a.example/1"), row(3, "b", "a.example/2")],
      style: defaultStyle,
      format: { kind: "png", pixelSize: 512 },
      directory: "/out",
    });
    expect(result).toEqual({ written: 1, failures: [{ line: 2, reason: "write" }] });
    expect(writtenPaths()).toEqual(["/out/b.png"]);
  });

  it("starts an item only once the write before it has finished", async () => {
    const pending: (() => void)[] = [];
    host = installFakeHost({
      handlers: {
        "fs write": () => new Promise<null>((resolve) => pending.push(() => resolve(null))),
      },
    });
    const done = exportBatch({
      items: [row(2, "a", "a.example/1"), row(3, "b", "a.example/2")],
      style: defaultStyle,
      format: { kind: "svg" },
      directory: "/out",
    });
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(host.calls.map((call) => call.operation)).toEqual(["join", "write"]);
    pending[0]();
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1]();
    expect(await done).toEqual({ written: 2, failures: [] });
  });
});
