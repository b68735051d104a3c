import { joinPath } from "../bridge/joinPath.ts";
import { writeFile } from "../bridge/writeFile.ts";
import { QrCapacityError } from "../qr-model/encodeMatrix.ts";
import type { Style } from "../qr-model/style.ts";
import { renderItemFile } from "../render/renderItemFile.ts";
import type { ExportFormat } from "../render/renderItemFile.ts";
import type { BulkRow } from "./importCsv.ts";
import { uniqueFileNames } from "./uniqueFileNames.ts";

export interface BatchFailure {
  line: number;
  /** "capacity" when the row's text does not fit at the style's level; "write" for the rest. */
  reason: "capacity" | "write";
}

export interface BatchExportResult {
  written: number;
  /** In row order. */
  failures: BatchFailure[];
}

export interface BatchProgress {
  /** Rows handled so far, written or failed. */
  done: number;
  total: number;
}

export interface BatchExport {
  items: readonly BulkRow[];
  style: Style;
  format: ExportFormat;
  /** The folder chosen in the folder dialog; its direct children may be written. */
  directory: string;
  onProgress?: (done: number, total: number) => void;
}

/**
 * Writes one file per item into the folder, strictly one after the other so that one file's
 * bytes at most are held at a time. A row that fails is recorded and the batch goes on; files
 * of the same name are replaced.
 */
export async function exportBatch({
  items,
  style,
  format,
  directory,
  onProgress,
}: BatchExport): Promise<BatchExportResult> {
  // Names count positions among this batch's items, so unnamed rows are numbered 1, 2, 3, ...
  const names = uniqueFileNames(items.map((item) => item.name));
  const extension = format.kind === "svg" ? "svg" : "png";
  const failures: BatchFailure[] = [];
  let written = 0;
  // One canvas for the whole batch: each image resizes, and so clears, it before drawing.
  const canvas = format.kind === "png" ? document.createElement("canvas") : undefined;
  for (const [index, item] of items.entries()) {
    try {
      const bytes = await renderItemFile(item, style, format, canvas);
      const path = await joinPath(directory, `${names[index]}.${extension}`);
      await writeFile(path, bytes);
      written++;
    } catch (error) {
      failures.push({
        line: item.line,
        reason: error instanceof QrCapacityError ? "capacity" : "write",
      });
    }
    onProgress?.(index + 1, items.length);
  }
  return { written, failures };
}
