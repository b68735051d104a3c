import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { sessionPerTest } from "./sessionPerTest.ts";
import { hostCalls } from "./fakeHost.ts";

const openSession = sessionPerTest();

const english = { "vey.language": "en" };
const columnShown = (page: Page) => page.locator(".workspace.with-library").count();
const gridColumns = (page: Page) =>
  page.locator(".workspace").evaluate((grid) => getComputedStyle(grid).gridTemplateColumns);

describe("library column", () => {
  it.each<[string, string | undefined, boolean]>([
    ['"1"', "1", true],
    ['"true"', "true", false],
    ['"0"', "0", false],
    ["nothing", undefined, false],
  ])("with %s stored shows the column: %s", async (_, stored, shown) => {
    const storage = stored === undefined ? english : { ...english, "vey.library.open": stored };
    const session = await openSession({ storage });
    const { page } = session;
    expect(await columnShown(page)).toBe(shown ? 1 : 0);
    const toggle = page.getByRole("button", { name: "Library" });
    expect(await toggle.getAttribute("aria-pressed")).toBe(String(shown));
  });

  it("keeps the toggled column across a reload", async () => {
    const session = await openSession();
    const { page } = session;
    await page.getByRole("button", { name: "Library" }).click();
    expect(await page.evaluate(() => localStorage.getItem("vey.library.open"))).toBe("1");
    await page.reload();
    await page.locator(".window").waitFor();
    expect(await columnShown(page)).toBe(1);
    await page.getByRole("button", { name: "Library" }).click();
    expect(await page.evaluate(() => localStorage.getItem("vey.library.open"))).toBe("0");
    expect(await columnShown(page)).toBe(0);
  });
});

describe("window grid", () => {
  it.each<[number, boolean, string]>([
    [1040, true, "160px 200px 420px 260px"],
    [1041, true, "176px 232px 345px 288px"],
    [1040, false, "176px 576px 288px"],
    [1041, false, "176px 577px 288px"],
  ])("at %i px wide, library column %s, uses %s", async (width, library, columns) => {
    const storage = { ...english, "vey.library.open": library ? "1" : "0" };
    const session = await openSession({
      storage,
      viewport: { width, height: 760 },
    });
    expect(await gridColumns(session.page)).toBe(columns);
    // Each region sits in its own column.
    const lefts = await session.page
      .locator(".workspace > *")
      .evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().left)));
    const widths = columns.split(" ").map((value) => Number.parseFloat(value));
    expect(lefts).toEqual(widths.map((_, i) => widths.slice(0, i).reduce((a, b) => a + b, 0)));
  });
});

describe("theme", () => {
  const rootVariable = (page: Page, name: string) =>
    page.evaluate((variable) => {
      return getComputedStyle(document.documentElement).getPropertyValue(variable).trim();
    }, name);
  const toolbarBackground = (page: Page) =>
    page.locator(".toolbar").evaluate((bar) => getComputedStyle(bar).backgroundColor);

  it.each<["light" | "dark", string, string, string]>([
    ["light", "#ececee", "#0a6cff", "rgb(236, 236, 238)"],
    ["dark", "#2c2c2e", "#2f7cff", "rgb(44, 44, 46)"],
  ])(
    "in the %s scheme paints the toolbar %s with the accent %s",
    async (scheme, chrome, accent, rgb) => {
      const session = await openSession({ colorScheme: scheme });
      const { page } = session;
      expect(await rootVariable(page, "--chrome")).toBe(chrome);
      expect(await rootVariable(page, "--accent")).toBe(accent);
      expect(await toolbarBackground(page)).toBe(rgb);
    },
  );

  it("follows a change of the system scheme at once", async () => {
    const session = await openSession({ colorScheme: "dark" });
    const { page } = session;
    await page.emulateMedia({ colorScheme: "light" });
    expect(await toolbarBackground(page)).toBe("rgb(236, 236, 238)");
    const selected = page.locator(".source-row.selected");
    expect(await selected.evaluate((row) => getComputedStyle(row).backgroundColor)).toBe(
      "rgb(10, 108, 255)",
    );
    const glyph = selected.locator(".glyph svg");
    expect(await glyph.evaluate((icon) => getComputedStyle(icon).color)).toBe("rgb(255, 255, 255)");
  });
});

describe("update button", () => {
  it.each<[string, { rid: number; version: string; body: string | null } | null, number]>([
    ["a newer version", { rid: 7, version: "0.6.0", body: null }, 1],
    ["no newer version", null, 0],
  ])(
    "after a start-up check that finds %s (%j) shows %i update button(s)",
    async (_, update, shown) => {
      const session = await openSession({ host: { update } });
      const { page } = session;
      await expect.poll(async () => (await hostCalls(page, "updater", "check")).length).toBe(1);
      // The answer is immediate; one frame later the toolbar shows what it decided.
      await page.evaluate(() => new Promise(requestAnimationFrame));
      expect(await page.locator(".update-btn").count()).toBe(shown);
      if (shown) expect(await page.locator(".update-btn").textContent()).toBe("Update 0.6.0");
    },
  );
});
