import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { decodePng, decodeSvg, pngSize } from "../decodeQr.ts";
import { urlFile } from "../urlFile.ts";
import type { UrlRow } from "../urlFile.ts";
import {
  exportTo,
  importFile,
  pick,
  pressAndChoose,
  reportLines,
  startWithBulkSheet,
} from "./bulkSheet.ts";
import type { HostProgram } from "./hostProgram.ts";

let program: HostProgram;
let folder: string;

beforeEach(async () => {
  folder = await mkdtemp(join(tmpdir(), "vey-bulk-"));
  program = await startWithBulkSheet();
});
afterEach(async () => {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
});

describe("the Wi-Fi template in the real program", () => {
  it("is saved through the save dialog and reads back through the open dialog as two ready rows", async () => {
    const template = join(folder, "vey-wifi.csv");
    await pick(program, "Content type", "Wi-Fi");
    await pressAndChoose(program, "Download template", "save", template);
    await program.waitFor("document.querySelector('dialog[open] .bulk-note')");
    expect(
      await program.session.execute(
        "return document.querySelector('dialog[open] .bulk-note').textContent",
      ),
    ).toBe("Template saved");
    expect(await readFile(template, "utf8")).toBe(
      "sep=,\r\n" +
        "name,ssid,password,encryption,hidden\r\n" +
        "bar-guest,Bar-Guest,tulip5870,WPA,no\r\n" +
        "lobby-open,Lobby,,nopass,no\r\n",
    );

    await importFile(program, template);
    expect(await reportLines(program)).toEqual(["2 rows ready to export."]);
  });
});

// Drawing a PNG of 1024 pixels takes the program about a fifth of a second, so that batch is a
// smaller file of the same kind; the 1,000-row batch is the SVG one.
describe("bulk export of URL files in the real program", () => {
  it.each([
    {
      format: "SVG",
      rows: 1000,
      extension: "svg",
      decode: decodeSvg,
      importReport: [
        "991 rows ready to export.",
        "9 rows stay out because of these errors:",
        "Row 112: The URL is empty.",
        "Row 223: The URL contains spaces.",
        "Row 334: The URL is empty.",
        "Row 445: The URL contains spaces.",
        "Row 556: The URL is empty.",
        "Row 667: The URL contains spaces.",
        "…and 3 more.",
      ],
    },
    {
      format: "PNG 1024 px",
      rows: 200,
      extension: "png",
      decode: decodePng,
      importReport: [
        "199 rows ready to export.",
        "1 rows stay out because of these errors:",
        "Row 112: The URL is empty.",
      ],
    },
  ])(
    "as $format writes one file per ready row of $rows into the chosen folder and reports the rest",
    async ({ format, rows, extension, decode, importReport }) => {
      const file = urlFile(rows);
      const written = file.rows.filter((row) => row.file !== null);
      // Every 50th written file, and every row that names its file in its own way: unnamed
      // rows, names that differ only in case, a name with characters a file name cannot hold,
      // and addresses that keep their own scheme.
      const samples = written.filter(
        (row, i) =>
          i % 50 === 0 || row.name === "" || /^menu$|Café/i.test(row.name) || row.text === row.url,
      );
      const csv = join(folder, "codes.csv");
      const target = join(folder, "codes");
      await writeFile(csv, file.csv);
      await mkdir(target);

      await importFile(program, csv);
      expect(await reportLines(program)).toEqual(importReport);

      await pick(program, "Format", format);
      // The row that is too long passes validation, so it is ready, and fails only when drawn.
      await exportTo(program, written.length + 1, target, 120_000);
      expect((await reportLines(program)).slice(-2)).toEqual([
        `${written.length} codes saved to the folder.`,
        `Row ${file.tooLongLine}: it does not fit in a QR at this error correction.`,
      ]);

      const names = (await readdir(target)).sort();
      expect(names).toEqual(written.map((row) => `${row.file}.${extension}`).sort());
      const decoded = async (row: UrlRow) => {
        const bytes = new Uint8Array(await readFile(join(target, `${row.file}.${extension}`)));
        if (extension === "png") expect(pngSize(bytes)).toEqual({ width: 1024, height: 1024 });
        return String(await decode(bytes));
      };
      expect(await Promise.all(samples.map(decoded))).toEqual(samples.map((row) => row.text));
    },
    180_000,
  );
});
