import type { Payload } from "../qr-model/payload.ts";
import { validatePayload } from "../qr-model/validatePayload.ts";
import type { ValidationId } from "../qr-model/validatePayload.ts";
import { missingColumns } from "./bulkColumns.ts";
import type { BulkKind } from "./bulkColumns.ts";
import { readCsvTable } from "./readCsvTable.ts";
import { rowToPayload } from "./rowToPayload.ts";

/** One data row of an imported file. */
export interface BulkRow {
  /** The row's line as the reader counts it, from 1. */
  line: number;
  /** The row's "name" cell, or "" when the file has no such column. */
  name: string;
  payload: Payload;
  /** Why the payload cannot be exported; empty when it is valid. */
  errors: ValidationId[];
}

export interface CsvImportResult {
  /** Required columns the file lacks: empty, or one name. */
  missing: string[];
  /** Every row, valid or not, in file order; empty whenever `missing` is not. */
  items: BulkRow[];
}

/**
 * Reads a CSV text as rows of the kind. A file without the kind's required column, an empty one
 * included, gives that column as missing and no rows at all.
 */
export function importCsv(kind: BulkKind, text: string): CsvImportResult {
  const table = readCsvTable(text);
  const missing = missingColumns(kind, table.headers);
  if (missing.length > 0) return { missing, items: [] };
  const items = table.rows.map((row): BulkRow => {
    const payload = rowToPayload(kind, row.values);
    return {
      line: row.line,
      name: row.values.get("name") ?? "",
      payload,
      errors: validatePayload(payload),
    };
  });
  return { missing, items };
}
