import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, openSession, serveDist } from "./appSession.ts";
import type { Session } from "./appSession.ts";
import { decodePng } from "./decodeQr.ts";
import { applyEdits, chooseKind, filledForms } from "./editing.ts";
import type { StaticServer } from "./staticServer.ts";

let server: StaticServer;
let browser: Browser;
let session: Session;

beforeAll(async () => {
  [server, browser] = await Promise.all([serveDist(), launchChromium()]);
  session = await openSession(browser, server.url);
});
afterAll(async () => {
  await session.close();
  await browser.close();
  await server.close();
});

describe("content forms", () => {
  it.each(filledForms.map((form) => [form.name, form] as const))(
    "the %s form draws the symbol of what was typed",
    async (_, form) => {
      const { page } = session;
      await chooseKind(page, form.kind);
      expect(await page.locator(".toolbar-title span").last().textContent()).toBe(form.kind);
      const empty = page.locator(".artboard svg");
      if (form.name === "geo") {
        // 0, 0 is a valid place, so the empty form is drawn at once.
        expect((await decodePng(await empty.screenshot())).toString()).toBe("geo:0,0");
      } else {
        expect(await empty.count()).toBe(0);
        expect(await page.locator(".artboard .empty").count()).toBe(1);
      }

      await applyEdits(page, form.content);
      const drawing = page.locator(".artboard svg");
      expect(await page.locator(".notice.error").count()).toBe(0);
      const decoded = await decodePng(await drawing.screenshot());
      expect(decoded.toString("utf8")).toBe(form.text);
    },
  );

  it("keeps the cloud kind blocked until the code exists in the cloud", async () => {
    const { page } = session;
    await chooseKind(page, "Cloud QR");
    expect(await page.locator(".artboard .empty").textContent()).toBe(
      "This code does not exist in the cloud yet. Create it to generate the image.",
    );
    expect(await page.getByRole("button", { name: "SVG" }).isDisabled()).toBe(true);
  });

  it("redraws on every keystroke", async () => {
    const { page } = session;
    await chooseKind(page, "URL");
    const field = page.getByLabel("URL", { exact: true });
    await field.pressSequentially("a.io");
    expect(await page.locator(".artboard svg").count()).toBe(1);
    const before = await page.locator(".artboard svg").innerHTML();
    await field.press("x");
    expect(await page.locator(".artboard svg").innerHTML()).not.toBe(before);
    expect((await decodePng(await page.locator(".artboard svg").screenshot())).toString()).toBe(
      "https://a.iox",
    );
  });
});

describe("the Location form typed key by key", () => {
  const field = (label: string) => session.page.getByLabel(label, { exact: true });
  const drawnText = async () =>
    (await decodePng(await session.page.locator(".artboard svg").screenshot())).toString();

  // Each field starts at 0; the field is selected whole and the keys replace it ("" clears it).
  it.each([
    ["Longitude", "-3.7038", "geo:0,-3.7038"],
    ["Latitude", "-0.5", "geo:-0.5,0"],
    ["Latitude", "1e-7", "geo:1e-7,0"],
    ["Longitude", "", "geo:0,0"],
  ])("keeps %s typed as %j on screen and draws %s", async (label, keys, text) => {
    const { page } = session;
    await chooseKind(page, "URL");
    await chooseKind(page, "Location");
    await field(label).click();
    await field(label).press("ControlOrMeta+a");
    if (keys === "") await field(label).press("Backspace");
    else await field(label).pressSequentially(keys);
    expect(await field(label).inputValue()).toBe(keys);
    expect(await drawnText()).toBe(text);
    expect(await page.locator(".notice.error").count()).toBe(0);
  });

  it("shows 0 again after a kind change left a minus sign unfinished", async () => {
    const { page } = session;
    await chooseKind(page, "Location");
    await field("Latitude").click();
    await field("Latitude").press("ControlOrMeta+a");
    await field("Latitude").press("-");
    // The browser reports the lone minus sign as no value at all.
    expect(await field("Latitude").inputValue()).toBe("");
    await chooseKind(page, "URL");
    await chooseKind(page, "Location");
    expect([await field("Latitude").inputValue(), await field("Longitude").inputValue()]).toEqual([
      "0",
      "0",
    ]);
    expect(await drawnText()).toBe("geo:0,0");
  });
});
