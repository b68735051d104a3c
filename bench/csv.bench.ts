// Reading speed of the CSV reader on a generated 50 MB file: the records alone (parseCsv), the
// whole table (readCsvTable) and a bulk import with validation (importCsv), in MB/s.
import { importCsv } from "../ui/bulk/importCsv.ts";
import { parseCsv } from "../ui/bulk/parseCsv.ts";
import { readCsvTable } from "../ui/bulk/readCsvTable.ts";

const targetBytes = 50_000_000;

/** Rows of a URL file with the usual mix: plain cells, quoted cells with commas, quotes and line breaks, accents, blank lines. */
function generateCsv(): string {
  const lines = ["\uFEFFname,url,notes,owner"];
  let bytes = 0;
  for (let i = 0; bytes < targetBytes; i++) {
    const note =
      i % 7 === 0
        ? `"Planta ${i % 5}, ala ""norte""\r\nrevisar"`
        : i % 3 === 0
          ? `Menú del día ${i}`
          : `poster ${i} for the summer campaign`;
    const line =
      i % 50 === 49
        ? ""
        : `code-${i},https://example.com/campaign/${i}?ref=bulk,${note},  Ana López  `;
    lines.push(line);
    bytes += line.length + 2;
  }
  return lines.join("\r\n") + "\r\n";
}

function time<T>(run: () => T): [T, number] {
  const started = performance.now();
  const value = run();
  return [value, (performance.now() - started) / 1000];
}

const text = generateCsv();
const megabytes = new TextEncoder().encode(text).length / 1e6;
console.log(
  `CSV reader on ${megabytes.toFixed(1)} MB (${text.length} UTF-16 code units)`,
);

for (const [name, run] of [
  ["parseCsv", () => parseCsv(text).length],
  ["readCsvTable", () => readCsvTable(text).rows.length],
  ["importCsv url", () => importCsv("url", text).items.length],
] as const) {
  run(); // warm-up, so the figure is the steady speed and not the first compile
  const [rows, seconds] = time(run);
  const perSecond = (megabytes / seconds).toFixed(1);
  console.log(
    `${name.padEnd(14)} ${seconds.toFixed(2).padStart(6)} s  ${perSecond.padStart(7)} MB/s  ${rows} records/rows`,
  );
}
