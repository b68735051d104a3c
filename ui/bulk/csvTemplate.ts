import { bulkColumns } from "./bulkColumns.ts";
import type { BulkKind } from "./bulkColumns.ts";
import { writeCsv } from "./writeCsv.ts";

/** Two sample rows per kind, cell by cell in the order of `bulkColumns`. */
export const templateRows: Readonly<Record<BulkKind, readonly (readonly string[])[]>> = {
  url: [
    ["summer-poster", "https://example.com/summer"],
    ["shop-window", "example.com/shop"],
  ],
  text: [
    ["table-01", "Table 1"],
    ["wifi-note", "Ask the staff for the password"],
  ],
  wifi: [
    ["bar-guest", "Bar-Guest", "tulip5870", "WPA", "no"],
    ["lobby-open", "Lobby", "", "nopass", "no"],
  ],
  vcard: [
    [
      "ana-lopez",
      "Ana",
      "Lopez",
      "Korvend",
      "Sales",
      "+34600000000",
      "ana@example.com",
      "example.com",
      "Calle Mayor 1, Madrid",
    ],
    ["sales-desk", "", "", "Korvend", "Sales desk", "+34600000001", "sales@example.com", "", ""],
  ],
};

/**
 * The kind's template: a "sep=," line so that spreadsheets split the columns whatever their list
 * separator, the header and the two sample rows, every line ended by CR LF.
 */
export function csvTemplate(kind: BulkKind): string {
  return "sep=,\r\n" + writeCsv([bulkColumns[kind], ...templateRows[kind]], ",");
}
