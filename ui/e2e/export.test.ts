import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { sessionPerTest } from "./sessionPerTest.ts";
import type { SessionOptions } from "./appSession.ts";
import { decodePng, decodeSvg, pngSize } from "./decodeQr.ts";
import { applyEdits } from "./editing.ts";
import { hostCalls, hostEvents } from "./fakeHost.ts";
import type { HostEvent } from "./fakeHost.ts";

const openSession = sessionPerTest();

const svgPath = "/home/ana/My codes/vey-url.svg";
const pngPath = "/home/ana/My codes/vey-url.png";

/** A session showing the URL a.io: a 21 × 21 symbol, 29 modules wide with the margin of 4. */
async function openWithUrl(options: SessionOptions): Promise<Page> {
  const session = await openSession(options);
  await applyEdits(session.page, [{ label: "URL", fill: "a.io" }]);
  await session.page.locator(".artboard svg").waitFor();
  return session.page;
}

async function addBand(page: Page): Promise<void> {
  await page.getByRole("tab", { name: /^(Design|Diseño)$/ }).click();
  await page
    .locator(".check", { hasText: /Add bottom band|Añadir banda inferior/ })
    .locator("input")
    .check();
}

const status = (page: Page) => page.locator(".toolbar-status");

async function writtenBytes(page: Page): Promise<{ path: string; bytes: Buffer }> {
  const [write] = await hostCalls(page, "fs", "write");
  return {
    path: decodeURIComponent(write.headers?.path ?? ""),
    bytes: Buffer.from(write.bytes ?? "", "base64"),
  };
}

const callIndex = (events: HostEvent[], operation: string) =>
  events.findIndex((event) => event.type === "call" && event.operation === operation);

describe("SVG export", () => {
  it("asks the save dialog first, then writes the drawing's SVG text to the chosen path", async () => {
    const page = await openWithUrl({ host: { savePath: svgPath } });
    await page.getByRole("button", { name: "SVG", exact: true }).click();
    await status(page).filter({ hasText: "SVG saved" }).waitFor();

    const calls = (await hostEvents(page)).filter((event) => event.type === "call");
    // The two calls every start makes: the update check and the keyring's cloud token.
    expect(calls.map((call) => `${call.service} ${call.operation}`)).toEqual([
      "updater check",
      "credentials get",
      "dialog save",
      "fs write",
    ]);
    expect(calls[2].args).toEqual({
      options: { defaultPath: "vey-url.svg", filters: [{ name: "SVG", extensions: ["svg"] }] },
    });
    expect(calls[3].headers).toEqual({ path: encodeURIComponent(svgPath) });

    const { path, bytes } = await writtenBytes(page);
    expect(path).toBe(svgPath);
    const text = bytes.toString("utf8");
    expect(text.startsWith("<svg ")).toBe(true);
    const root = text.slice(0, text.indexOf(">") + 1);
    expect(root).toContain('xmlns="http://www.w3.org/2000/svg"');
    expect(root).toContain('xmlns:xlink="http://www.w3.org/1999/xlink"');
    expect(root).toContain('viewBox="0 0 29 29"');
    expect(root).not.toMatch(/\s(width|height)=/);
    expect((await decodeSvg(bytes)).toString()).toBe("https://a.io");
  });

  it("writes a Spanish band text as UTF-8", async () => {
    const page = await openWithUrl({
      host: { savePath: svgPath },
      storage: { "vey.language": "es" },
    });
    await addBand(page);
    await page.getByRole("button", { name: "SVG", exact: true }).click();
    await status(page).filter({ hasText: "SVG guardado" }).waitFor();
    const { bytes } = await writtenBytes(page);
    expect(bytes.includes(Buffer.from("ESCANÉAME", "utf8"))).toBe(true);
    expect(bytes.toString("utf8")).toContain('viewBox="0 0 29 36"');
  });
});

describe("PNG export", () => {
  it.each<[number, boolean, number, number]>([
    [1024, false, 1024, 1024],
    [1024, true, 1024, 1271],
    [512, true, 512, 636],
    [4096, true, 4096, 5085],
  ])("at %i px, band %s, writes a %i × %i PNG after the dialog", async (width, band, w, h) => {
    const page = await openWithUrl({ host: { savePath: pngPath } });
    if (band) await addBand(page);
    if (width !== 1024) await page.locator("select.btn-select").selectOption(String(width));
    await page.getByRole("button", { name: "PNG", exact: true }).click();
    await status(page).filter({ hasText: "PNG saved" }).waitFor();

    const events = await hostEvents(page);
    const [dialog] = await hostCalls(page, "dialog", "save");
    expect(dialog.args).toEqual({
      options: { defaultPath: "vey-url.png", filters: [{ name: "PNG", extensions: ["png"] }] },
    });
    const firstRaster = events.findIndex((event) => event.type === "raster");
    expect(callIndex(events, "save")).toBeLessThan(firstRaster);
    expect(firstRaster).toBeLessThan(callIndex(events, "write"));

    const { path, bytes } = await writtenBytes(page);
    expect(path).toBe(pngPath);
    expect(pngSize(bytes)).toEqual({ width: w, height: h });
    expect((await decodePng(bytes)).toString()).toBe("https://a.io");
  });

  it("uses the chosen width for every later export", async () => {
    const page = await openWithUrl({ host: { savePath: pngPath } });
    await page.locator("select.btn-select").selectOption("512");
    for (let i = 0; i < 2; i++) {
      await page.getByRole("button", { name: "PNG", exact: true }).click();
      await expect
        .poll(async () => (await hostCalls(page, "fs", "write")).length, { timeout: 10_000 })
        .toBe(i + 1);
    }
    const writes = await hostCalls(page, "fs", "write");
    const sizes = writes.map((write) => pngSize(Buffer.from(write.bytes ?? "", "base64")));
    expect(sizes).toEqual([
      { width: 512, height: 512 },
      { width: 512, height: 512 },
    ]);
  });
});

describe("export failures", () => {
  it("writes and rasterises nothing when the dialog is cancelled", async () => {
    const page = await openWithUrl({ host: { savePath: null } });
    await page.getByRole("button", { name: "SVG", exact: true }).click();
    await page.getByRole("button", { name: "PNG", exact: true }).click();
    await expect
      .poll(async () => (await hostCalls(page, "dialog", "save")).length, { timeout: 10_000 })
      .toBe(2);
    // Give a wrongly started rasterisation or write the time to show up.
    await page.waitForTimeout(500);
    const events = await hostEvents(page);
    expect(events.filter((event) => event.type === "raster")).toEqual([]);
    expect(await hostCalls(page, "fs", "write")).toEqual([]);
    expect(await status(page).count()).toBe(0);
  });

  it("shows the general save error for a host failure, then clears it", async () => {
    const page = await openWithUrl({
      host: { savePath: svgPath, writeError: "forbidden path: /home/ana/My codes/vey-url.svg" },
    });
    await page.getByRole("button", { name: "SVG", exact: true }).click();
    await status(page).filter({ hasText: "Could not save" }).waitFor();
    await status(page).waitFor({ state: "detached", timeout: 5000 });
  });
});
