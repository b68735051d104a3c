/**
 * A cell as written in a CSV line: between double quotes, with each double quote doubled, when it
 * holds the delimiter, a double quote, CR or LF; otherwise unchanged.
 */
export function quoteCsvCell(cell: string, delimiter: string): string {
  const needsQuotes =
    cell.includes(delimiter) || cell.includes('"') || cell.includes("\r") || cell.includes("\n");
  return needsQuotes ? `"${cell.replaceAll('"', '""')}"` : cell;
}

/** CSV text of the rows, each line ended by CR LF; no byte-order mark and no separator line. */
export function writeCsv(rows: readonly (readonly string[])[], delimiter = ","): string {
  return rows
    .map((row) => row.map((cell) => quoteCsvCell(cell, delimiter)).join(delimiter) + "\r\n")
    .join("");
}
