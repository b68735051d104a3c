import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { writeFile } from "./writeFile.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

describe("writeFile", () => {
  it("sends the bytes raw with the path percent-encoded and no write options", async () => {
    host = installFakeHost();
    const bytes = new TextEncoder().encode("<svg/>");
    await writeFile("/home/ana/Imágenes/QR #1 & 100%.svg", bytes);
    expect(host.calls).toEqual([
      {
        service: "fs",
        operation: "write",
        body: bytes,
        headers: { path: "%2Fhome%2Fana%2FIm%C3%A1genes%2FQR%20%231%20%26%20100%25.svg" },
      },
    ]);
    expect(decodeURIComponent(host.calls[0].headers!.path)).toBe(
      "/home/ana/Imágenes/QR #1 & 100%.svg",
    );
  });

  it("passes a refusal up as the host's text", async () => {
    host = installFakeHost({
      handlers: { "fs write": () => Promise.reject("forbidden path: /tmp/x.svg") },
    });
    await expect(writeFile("/tmp/x.svg", new Uint8Array([1]))).rejects.toBe(
      "forbidden path: /tmp/x.svg",
    );
  });
});
