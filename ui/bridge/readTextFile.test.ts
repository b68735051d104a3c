import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { readTextFile } from "./readTextFile.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

describe("readTextFile", () => {
  const bytes = (...b: number[]) => new Uint8Array(b).buffer;

  it.each([
    ["plain UTF-8", bytes(0x6e, 0xc3, 0xba, 0x6d), "núm"],
    ["a leading byte-order mark dropped", bytes(0xef, 0xbb, 0xbf, 0x61, 0x2c, 0x62), "a,b"],
    ["a malformed sequence as U+FFFD", bytes(0x61, 0xff, 0x62), "a\uFFFDb"],
    ["an empty file", bytes(), ""],
  ])("decodes the file's bytes: %s", async (_, answer, text) => {
    host = installFakeHost({ handlers: { "fs read-text": () => answer } });
    await expect(readTextFile("/data/rows.csv")).resolves.toBe(text);
    expect(host.calls[0]).toMatchObject({
      service: "fs",
      operation: "read-text",
      body: { path: "/data/rows.csv" },
    });
  });

  it("fails when the answer holds no bytes", async () => {
    host = installFakeHost({ handlers: { "fs read-text": () => "a,b" } });
    await expect(readTextFile("/data/rows.csv")).rejects.toBeTypeOf("string");
  });
});
