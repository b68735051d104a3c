/** One data row of a URL file, with what should come of it. */
export interface UrlRow {
  line: number;
  name: string;
  url: string;
  /** The text the code stores. */
  text: string;
  /** The reason the row stays out, or null when it is ready. */
  skipped: string | null;
  /** The file's base name, or null when no file is written for the row. */
  file: string | null;
}

export interface UrlFile {
  rows: UrlRow[];
  csv: string;
  /** The line of the row whose address is too long for a symbol at level M. */
  tooLongLine: number;
}

/**
 * `count` rows after the header (lines 2 onwards): every 111th fails validation, the middle one
 * is too long for a symbol at level M, every 97th has no name, two names differ only in case and
 * one holds characters that a file name cannot.
 */
export function urlFile(count: number): UrlFile {
  const rows: UrlRow[] = [];
  const tooLongLine = count / 2 + 1;
  let ready = 0;
  for (let i = 1; i <= count; i++) {
    const line = i + 1;
    let name = `code-${i}`;
    let url = i % 7 === 0 ? `http://example.org/p?id=${i}` : `example.com/item/${i}`;
    let skipped: string | null = null;
    if (i % 111 === 0) {
      url = i % 222 === 0 ? "example.com/a b" : "";
      skipped = i % 222 === 0 ? "The URL contains spaces." : "The URL is empty.";
    }
    if (line === tooLongLine) url = `example.com/${"x".repeat(2400)}`;
    if (skipped === null) ready++;
    let file: string | null = name;
    if (i % 97 === 0) {
      name = "";
      // Unnamed rows are numbered by their place among the rows that are exported.
      file = `vey-${String(ready).padStart(4, "0")}`;
    }
    if (i === 10) [name, file] = ["Menu", "Menu"];
    if (i === 20) [name, file] = ["menu", "menu-2"];
    if (i === 30) [name, file] = ["Café / Bar: 1", "Café - Bar- 1"];
    if (skipped !== null || line === tooLongLine) file = null;
    const text = /^[a-z]+:/.test(url) ? url : `https://${url}`;
    rows.push({ line, name, url, text, skipped, file });
  }
  const csv = ["name,url", ...rows.map((row) => `${row.name},${row.url}`)].join("\r\n") + "\r\n";
  return { rows, csv, tooLongLine };
}
