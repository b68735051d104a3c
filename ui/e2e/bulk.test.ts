import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { sessionPerTest } from "./sessionPerTest.ts";
import { decodePng, decodeSvg, pngSize } from "./decodeQr.ts";
import { hostCallCount, hostCalls, hostWrites } from "./fakeHost.ts";
import { urlFile } from "./urlFile.ts";
import type { UrlFile } from "./urlFile.ts";

const openSession = sessionPerTest();

async function openBulkSheet(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "CSV", exact: true }).click();
  const sheet = page.locator("dialog", { hasText: "Import a CSV" });
  await sheet.waitFor();
  return sheet;
}

// A field is a label element whose first span holds the label text, followed by its control.
function select(sheet: Locator, label: string): Locator {
  const text = sheet.page().locator(":scope > span", { hasText: new RegExp(`^${label}$`) });
  return sheet.locator("label.field", { has: text }).locator("select");
}

const reportLines = (sheet: Locator) =>
  sheet.locator(".bulk-report").locator("p, li").allTextContents();

describe("the Wi-Fi template", () => {
  const templatePath = "/home/ana/Documents/vey-wifi.csv";

  it("is saved byte for byte and reads back as two ready rows", async () => {
    const session = await openSession({
      host: { savePath: templatePath, openPath: templatePath },
    });
    const { page } = session;
    const sheet = await openBulkSheet(page);
    await select(sheet, "Content type").selectOption({ label: "Wi-Fi" });
    await sheet.getByRole("button", { name: "Download template" }).click();
    await sheet.locator(".bulk-note", { hasText: "Template saved" }).waitFor();

    const [save] = await hostCalls(page, "dialog", "save");
    expect(save.args).toEqual({
      options: { defaultPath: "vey-wifi.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
    const writes = await hostWrites(page);
    expect(writes.map((write) => write.path)).toEqual([templatePath]);
    expect(writes[0].bytes).toEqual(
      Buffer.from(
        "sep=,\r\n" +
          "name,ssid,password,encryption,hidden\r\n" +
          "bar-guest,Bar-Guest,tulip5870,WPA,no\r\n" +
          "lobby-open,Lobby,,nopass,no\r\n",
      ),
    );

    // The fake file service reads back what it was given to write.
    await sheet.getByRole("button", { name: "Choose file…" }).click();
    await sheet.locator(".bulk-report", { hasText: "rows ready" }).waitFor();
    const [open] = await hostCalls(page, "dialog", "open");
    expect(open.args).toEqual({
      options: { filters: [{ name: "CSV", extensions: ["csv", "txt"] }] },
    });
    expect((await hostCalls(page, "fs", "read-text")).map((call) => call.args)).toEqual([
      { path: templatePath },
    ]);
    expect(await reportLines(sheet)).toEqual(["2 rows ready to export."]);
    expect(await sheet.getByRole("button", { name: "Export 2" }).isEnabled()).toBe(true);
  });
});

const csvPath = "/home/ana/Documents/codes.csv";
const folder = "/home/ana/Codes";

/** A new session whose bulk sheet shows the file imported; the folder dialog answers `folder`. */
async function importFile(file: UrlFile): Promise<{ page: Page; sheet: Locator }> {
  const session = await openSession({
    host: { openPath: csvPath, folderPath: folder, files: { [csvPath]: file.csv } },
  });
  const sheet = await openBulkSheet(session.page);
  await sheet.getByRole("button", { name: "Choose file…" }).click();
  await sheet.locator(".bulk-report", { hasText: "rows ready" }).waitFor();
  return { page: session.page, sheet };
}

/** The scripts the page has fetched so far, by path. */
const loadedScripts = (page: Page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .map((entry) => new URL(entry.name).pathname)
      .filter((path) => path.endsWith(".js")),
  );

describe("bulk export of URL files", () => {
  it("draws its files with the page's own script, fetching no other", async () => {
    const file = urlFile(10);
    const { page, sheet } = await importFile(file);
    const atStart = await loadedScripts(page);
    expect(atStart).toHaveLength(1);
    await sheet.getByRole("button", { name: "Export 10" }).click();
    await sheet.locator(".bulk-report", { hasText: "codes saved" }).waitFor();
    expect(await hostCallCount(page, "fs", "write")).toBe(9);
    expect(await loadedScripts(page)).toEqual(atStart);
  });

  it("counts the ready rows of 1,000 and lists the first six skipped ones", async () => {
    const file = urlFile(1000);
    const { sheet } = await importFile(file);
    const skipped = file.rows.filter((row) => row.skipped !== null);
    expect(await reportLines(sheet)).toEqual([
      "991 rows ready to export.",
      "9 rows stay out because of these errors:",
      ...skipped.slice(0, 6).map((row) => `Row ${row.line}: ${row.skipped}`),
      "…and 3 more.",
    ]);
    expect(await sheet.getByRole("button", { name: "Export 991" }).isEnabled()).toBe(true);
  });

  // PNG files take tens of milliseconds each to rasterise, so that batch is a smaller file; of
  // each batch about twenty files are decoded.
  it.each([
    { format: "SVG", rows: 1000, extension: "svg", every: 50, decode: decodeSvg },
    { format: "PNG 1024 px", rows: 200, extension: "png", every: 10, decode: decodePng },
  ])(
    "as $format writes one file per ready row of $rows and reports the row that does not fit",
    async ({ format, rows, extension, every, decode }) => {
      const file = urlFile(rows);
      const written = file.rows.filter((row) => row.file !== null);
      const { page, sheet } = await importFile(file);
      await select(sheet, "Format").selectOption({ label: format });
      // The row that is too long passes validation, so it is ready, and fails only when drawn.
      await sheet.getByRole("button", { name: `Export ${written.length + 1}` }).click();
      await expect
        .poll(() => hostCallCount(page, "fs", "write"), { timeout: 45_000, interval: 250 })
        .toBe(written.length);
      const result = sheet.locator(".bulk-report", { hasText: "codes saved" });
      await result.waitFor();

      expect(await result.locator("p, li").allTextContents()).toEqual([
        `${written.length} codes saved to the folder.`,
        `Row ${file.tooLongLine}: it does not fit in a QR at this error correction.`,
      ]);
      const files = await hostWrites(page);
      expect(files.map((file) => file.path)).toEqual(
        written.map((row) => `${folder}/${row.file}.${extension}`),
      );
      const sampled = <T>(items: readonly T[]) => items.filter((_, i) => i % every === 0);
      const samples = sampled(files);
      const texts = await Promise.all(
        samples.map(async (file) => String(await decode(file.bytes))),
      );
      expect(texts).toEqual(sampled(written).map((row) => row.text));
      if (extension === "png") {
        expect(samples.map((file) => pngSize(file.bytes))).toEqual(
          samples.map(() => ({ width: 1024, height: 1024 })),
        );
      }
    },
  );
});
