import { createHash } from "node:crypto";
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

// A short batch: five URL rows, one of them too long for a symbol, exported with the default
// design. The hashes are of the files the web view's canvas encoded for them when each file
// still came from its own canvas and the window was composited with GL.
const shortBatch = [
  "name,url",
  "menu,example.com/menu",
  "poster,https://example.org/poster?id=7",
  "card,example.com/contact/ana-lopez",
  `long,example.com/${"x".repeat(2400)}`,
  "last,example.com/last",
].join("\r\n");

describe("a short batch in the real program", () => {
  const exportShortBatch = async (format: string, observe: string) => {
    const csv = join(folder, "short.csv");
    const target = join(folder, "short");
    await writeFile(csv, shortBatch);
    await mkdir(target);
    await importFile(program, csv);
    await pick(program, "Format", format);
    await program.session.execute(observe);
    await exportTo(program, 5, target, 60_000);
    return target;
  };

  it.each([
    {
      format: "PNG 1024 px",
      hashes: {
        "card.png": "a150f4de6b6b5fb252665e65504504ff5a818e9bb1608ebf49c79783e14ce765",
        "last.png": "11e0d9f2d154e1940df46ca132d3cb6ec947d1d68ff2d5e78aa47ec6a7468b34",
        "menu.png": "fa6c48ec8379713ddad5100de81a2aaddf0b6ced0b442bcf662ee63b985abc21",
        "poster.png": "fd9e919f79eb85535e93f3341887cb25cbd3067b516e4418bc859d2a536b42fc",
      },
    },
    {
      format: "PNG 512 px",
      hashes: {
        "card.png": "ee57eccf570a7c340d22b836512f332c180e4a9f62f0bce4ce09045a1d7011a4",
        "last.png": "e1cac86f7fafc003d7d8b872669e30314deb32852cb6a92a2df96e093353a70a",
        "menu.png": "efaa435ebc5c46b5b4d789656ff46c902d7c82b64a85d195203db75f825f6420",
        "poster.png": "d07d9e861b0404d88870610db40767e0796db939a455dc0598b379f202595e12",
      },
    },
  ])(
    "as $format writes the same PNG bytes as each file's own canvas did",
    async ({ format, hashes }) => {
      const target = await exportShortBatch(format, "");
      const written: Record<string, string> = {};
      for (const name of (await readdir(target)).sort()) {
        const bytes = await readFile(join(target, name));
        written[name] = createHash("sha256").update(bytes).digest("hex");
      }
      expect(written).toEqual(hashes);
    },
  );

  it("shows every count on its progress line, one after the other, while it exports", async () => {
    // Every text the line takes, as the page's DOM changes, from the start to the report.
    const observe = `window.__progressTexts = [];
      new MutationObserver(() => {
        for (const line of document.querySelectorAll("dialog[open] p.bulk-report")) {
          const text = line.textContent;
          if (text.startsWith("Exporting") && window.__progressTexts.at(-1) !== text)
            window.__progressTexts.push(text);
        }
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`;
    await exportShortBatch("SVG", observe);
    const seen = await program.session.execute<string[]>("return window.__progressTexts;");
    // The fourth row is too long for a symbol and fails at once; its count shows all the same.
    expect(seen).toEqual([0, 1, 2, 3, 4, 5].map((done) => `Exporting ${done} of 5…`));
  });
});
