import { parseCsv } from "./parseCsv.ts";
import type { CsvRecord } from "./parseCsv.ts";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";

export interface CsvRow {
  /** 1-based position of the row's record among all records of the body, blank ones included. */
  line: number;
  /** Each header name to the row's trimmed cell in that column, "" where the record is short. */
  values: ReadonlyMap<string, string>;
}

export interface CsvTable {
  /** Trimmed, lower-cased column names in column order; empty when no record holds data. */
  headers: string[];
  rows: CsvRow[];
}

/** True when every cell of the record trims to "". */
export function isBlankRecord(record: CsvRecord): boolean {
  return record.every((cell) => trimWhiteSpace(cell) === "");
}

/**
 * The table of a CSV text: the first non-blank record names the columns, every later non-blank
 * record is a row. When two columns share a name, the later one's value wins.
 */
export function readCsvTable(text: string): CsvTable {
  const records = parseCsv(text);
  const headerAt = records.findIndex((record) => !isBlankRecord(record));
  if (headerAt === -1) return { headers: [], rows: [] };
  const headers = records[headerAt].map((cell) => trimWhiteSpace(cell).toLowerCase());
  const rows: CsvRow[] = [];
  for (let at = headerAt + 1; at < records.length; at++) {
    const record = records[at];
    if (isBlankRecord(record)) continue;
    const values = new Map<string, string>();
    headers.forEach((name, column) => {
      values.set(name, column < record.length ? trimWhiteSpace(record[column]) : "");
    });
    rows.push({ line: at + 1, values });
  }
  return { headers, rows };
}
