import type { Locator, Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { buildSettings } from "../buildSettings.ts";
import { sessionPerTest } from "./sessionPerTest.ts";

const openSession = sessionPerTest();

const isModal = (sheet: Locator) =>
  sheet.evaluate((dialog) => (dialog as HTMLDialogElement).open && dialog.matches(":modal"));

const languageSheet = (page: Page) => page.locator("dialog", { hasText: "Language · Idioma" });
const aboutSheet = (page: Page) => page.locator("dialog", { hasText: /Version|Versión/ });
const settingsSheet = (page: Page) =>
  page.locator("dialog", {
    has: page.locator("h2.sheet-title", { hasText: /^(Settings|Configuración)$/ }),
  });
const bulkSheet = (page: Page) => page.locator("dialog.sheet.wide");

describe("closed sheets", () => {
  it("are in the page from the start, hidden, with their content rendered and kept current", async () => {
    const session = await openSession();
    const { page } = session;
    const sheets = [languageSheet, settingsSheet, aboutSheet, bulkSheet].map((find) => find(page));
    for (const sheet of sheets) {
      expect(await sheet.count()).toBe(1);
      expect(await isModal(sheet)).toBe(false);
      expect(await sheet.isVisible()).toBe(false);
    }
    expect(await aboutSheet(page).locator(".sheet-sub").textContent()).toBe("Version 0.5.0");
    expect(await bulkSheet(page).locator(".sheet-title").textContent()).toBe("Import a CSV");

    await page.getByRole("button", { name: "Settings" }).click();
    await settingsSheet(page).locator("select").selectOption("es");
    await settingsSheet(page).locator(".sheet-actions button").click();
    // Never opened, yet drawn again in the new language: their hooks run while closed.
    expect(await aboutSheet(page).locator(".sheet-sub").textContent()).toBe("Versión 0.5.0");
    expect(await aboutSheet(page).locator(".sheet-foot button").textContent()).toBe(
      "Buscar actualizaciones",
    );
    expect(await bulkSheet(page).locator(".sheet-title").textContent()).toBe("Importar un CSV");
    expect(await isModal(bulkSheet(page))).toBe(false);
  });
});

describe("first run", () => {
  it("asks for the language in a sheet that Escape does not close", async () => {
    const session = await openSession({ storage: {} });
    const { page } = session;
    const sheet = languageSheet(page);
    expect(await isModal(sheet)).toBe(true);
    expect(await sheet.locator("button.choice").allTextContents()).toEqual(["Español", "English"]);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    expect(await isModal(sheet)).toBe(true);
    // The rest of the window is inert while the sheet is open.
    await page.locator(".source-row", { hasText: "Text" }).click({ force: true, timeout: 2000 });
    expect(await page.locator(".source-row.selected").textContent()).toBe("URL");
  });

  it("keeps the chosen language across a reload", async () => {
    const session = await openSession({ storage: {} });
    const { page } = session;
    await languageSheet(page).getByRole("button", { name: "Español" }).click();
    expect(await isModal(languageSheet(page))).toBe(false);
    expect(await page.locator(".source-heading").textContent()).toBe("Tipo");
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("es");

    await page.reload();
    await page.locator(".window").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("vey.language"))).toBe("es");
    expect(await isModal(languageSheet(page))).toBe(false);
    expect(await page.locator(".source-row").nth(1).textContent()).toBe("Texto");
    expect(await page.locator(".artboard .empty").textContent()).toBe("La URL está vacía.");
  });

  it.each(["fr", "EN"])('treats a stored "%s" as no choice', async (stored) => {
    const session = await openSession({ storage: { "vey.language": stored } });
    expect(await isModal(languageSheet(session.page))).toBe(true);
    expect(await session.page.locator(".source-heading").textContent()).toBe("Type");
  });
});

describe("Settings", () => {
  it("switches the whole window's language while it stays open", async () => {
    const session = await openSession();
    const { page } = session;
    await page.getByRole("button", { name: "Settings" }).click();
    const sheet = settingsSheet(page);
    expect(await sheet.locator(".sheet-title").textContent()).toBe("Settings");
    await sheet.locator("select").selectOption("es");
    expect(await isModal(sheet)).toBe(true);
    expect(await sheet.locator(".sheet-title").textContent()).toBe("Configuración");
    expect(await sheet.locator(".sheet-actions button").textContent()).toBe("Listo");
    expect(await page.locator(".toolbar-title span").last().textContent()).toBe("URL");
    expect(await page.locator(".source-row").nth(5).textContent()).toBe("WiFi");
    await sheet.locator(".sheet-actions button").click();
    expect(await isModal(sheet)).toBe(false);
    expect(await page.evaluate(() => localStorage.getItem("vey.language"))).toBe("es");
  });
});

describe("About and Settings", () => {
  it.each<[string, (page: Page) => Locator]>([
    ["About", aboutSheet],
    ["Settings", settingsSheet],
  ])("%s closes on Escape, not on a backdrop click, and opens again", async (button, find) => {
    const session = await openSession();
    const { page } = session;
    const sheet = find(page);
    await page.getByRole("button", { name: button }).click();
    expect(await isModal(sheet)).toBe(true);

    // The backdrop covers the window; its corners lie outside the centred sheet.
    await page.mouse.click(8, 200);
    await page.mouse.click(1270, 810);
    expect(await isModal(sheet)).toBe(true);

    await page.keyboard.press("Escape");
    expect(await isModal(sheet)).toBe(false);
    await page.getByRole("button", { name: button }).click();
    expect(await isModal(sheet)).toBe(true);
  });

  it("shows the host's project version and closes with its button", async () => {
    const session = await openSession();
    const { page } = session;
    await page.getByRole("button", { name: "About" }).click();
    const sheet = aboutSheet(page);
    expect(await sheet.locator(".sheet-sub").textContent()).toBe(
      `Version ${buildSettings().version}`,
    );
    await sheet.getByRole("button", { name: "Close" }).click();
    expect(await isModal(sheet)).toBe(false);
  });
});
