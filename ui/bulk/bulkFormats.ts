import type { ExportFormat } from "../render/renderItemFile.ts";

/** The output formats of the bulk dialog, in the order of its list. */
export const bulkFormats = ["svg", "png-512", "png-1024", "png-2048", "png-4096"] as const;

export type BulkFormat = (typeof bulkFormats)[number];

/** The format the dialog starts with. */
export const defaultBulkFormat: BulkFormat = "png-1024";

export function toExportFormat(format: BulkFormat): ExportFormat {
  if (format === "svg") return { kind: "svg" };
  return { kind: "png", pixelSize: Number(format.slice("png-".length)) };
}

/** The format's label in the list; the same in every language. */
export function formatLabel(format: BulkFormat): string {
  if (format === "svg") return "SVG";
  return `PNG ${format.slice("png-".length)} px`;
}
