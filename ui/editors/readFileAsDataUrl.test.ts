// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { readFileAsDataUrl } from "./readFileAsDataUrl.ts";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("readFileAsDataUrl", () => {
  it("resolves to a data URL with the file's media type and base64 contents", async () => {
    const file = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], "logo.png", {
      type: "image/png",
    });
    await expect(readFileAsDataUrl(file)).resolves.toBe("data:image/png;base64,iVBORw==");
  });

  it.each(["error", "abort"] as const)(
    "fails with the fixed message when the read ends in %s",
    async (ending) => {
      class EndingReader extends EventTarget {
        result: string | null = null;
        onload: (() => void) | null = null;
        onerror: (() => void) | null = null;
        onabort: (() => void) | null = null;
        readAsDataURL() {
          queueMicrotask(() => (ending === "error" ? this.onerror?.() : this.onabort?.()));
        }
      }
      vi.stubGlobal("FileReader", EndingReader);
      await expect(readFileAsDataUrl(new Blob(["x"]))).rejects.toThrow(
        new Error("No se pudo leer la imagen"),
      );
    },
  );
});
