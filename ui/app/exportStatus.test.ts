import { describe, expect, it } from "vitest";
import { exportStatus } from "./exportStatus.ts";

describe("exportStatus", () => {
  it.each<[string, () => Promise<boolean>, string | null]>([
    ["a written file", async () => true, "SVG saved"],
    ["a cancelled dialog", async () => false, null],
    [
      "a rasteriser failure",
      async () => {
        throw new Error("No se pudo codificar el PNG");
      },
      "No se pudo codificar el PNG",
    ],
    ["a host error text", () => Promise.reject("forbidden path: /tmp/x.svg"), "Could not save"],
    ["a failure without a message", () => Promise.reject(new Error("")), "Could not save"],
  ])("shows the right status for %s", async (_, run, status) => {
    await expect(exportStatus(run, "SVG saved", "Could not save")).resolves.toBe(status);
  });
});
