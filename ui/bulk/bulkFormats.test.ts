import { describe, expect, it } from "vitest";
import { bulkFormats, formatLabel, toExportFormat } from "./bulkFormats.ts";

describe("bulk formats", () => {
  it("maps every format of the list to its export format and label", () => {
    expect(bulkFormats.map((format) => [toExportFormat(format), formatLabel(format)])).toEqual([
      [{ kind: "svg" }, "SVG"],
      [{ kind: "png", pixelSize: 512 }, "PNG 512 px"],
      [{ kind: "png", pixelSize: 1024 }, "PNG 1024 px"],
      [{ kind: "png", pixelSize: 2048 }, "PNG 2048 px"],
      [{ kind: "png", pixelSize: 4096 }, "PNG 4096 px"],
    ]);
  });
});
