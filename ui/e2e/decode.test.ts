import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium, openSession, serveDist } from "./appSession.ts";
import type { Session } from "./appSession.ts";
import { decodePng, decodeSvg, pngSize, squarePng } from "./decodeQr.ts";
import { makeDesign } from "./editing.ts";
import type { Design } from "./editing.ts";
import { hostCalls } from "./fakeHost.ts";
import type { StaticServer } from "./staticServer.ts";

let server: StaticServer;
let browser: Browser;
let session: Session;

beforeAll(async () => {
  [server, browser] = await Promise.all([serveDist(), launchChromium()]);
  session = await openSession(browser, server.url, { host: { savePath: "/home/ana/code" } });
});
afterAll(async () => {
  await session.close();
  await browser.close();
  await server.close();
});

const eyeColour = (label: string, colour: string) => [
  { label, check: true },
  { css: `input[type=color][aria-label="${label}"]`, fill: colour },
];

const logo = { name: "logo.png", mimeType: "image/png", buffer: squarePng(48, [224, 36, 94]) };

const designs: readonly Design[] = [
  {
    name: "the default style",
    kind: "URL",
    content: [{ label: "URL", fill: "vey.example/start" }],
    style: [],
    text: "https://vey.example/start",
  },
  {
    name: "rounded modules with a linear gradient at Q",
    kind: "Text",
    content: [{ label: "Text", fill: "Grüße aus Málaga — 2025 ✓\n¡Hola!" }],
    style: [
      { label: "Modules", select: "rounded" },
      { label: "Eye frame", select: "rounded" },
      { label: "Eye center", select: "circle" },
      { label: "Fill", select: "gradient" },
      { label: "To", fill: "#0f766e" },
      { label: "Error correction", select: "Q" },
    ],
    text: "Grüße aus Málaga — 2025 ✓\n¡Hola!",
  },
  {
    name: "dots with eye colours and a text band",
    kind: "Wi-Fi",
    content: [
      { label: "Network (SSID)", fill: "Lobby" },
      { label: "Encryption", select: "nopass" },
    ],
    style: [
      { label: "Modules", select: "dot" },
      { label: "Eye frame", select: "circle" },
      ...eyeColour("Eye frame color", "#b91c1c"),
      ...eyeColour("Eye center color", "#1d4ed8"),
      { label: "Add bottom band", check: true },
      { label: "Text", fill: "Guest Wi-Fi" },
    ],
    text: "WIFI:T:nopass;S:Lobby;;",
  },
  {
    name: "fluid modules with a radial gradient and a narrow margin",
    kind: "Contact",
    content: [
      { label: "First name", fill: "Ana" },
      { label: "Email", fill: "ana@example.com" },
    ],
    style: [
      { label: "Modules", select: "fluid" },
      { label: "Eye frame", select: "leaf" },
      { label: "Fill", select: "gradient" },
      { label: "Type", select: "radial" },
      { label: "Margin 4 modules", slide: 2 },
    ],
    text: [
      "BEGIN:VCARD",
      "VERSION:3.0",
      "N:;Ana;;;",
      "FN:Ana",
      "EMAIL;TYPE=INTERNET:ana@example.com",
      "END:VCARD",
    ].join("\r\n"),
  },
  {
    name: "a logo at level H",
    kind: "URL",
    content: [{ label: "URL", fill: "https://vey.example/logo" }],
    style: [
      { label: "Error correction", select: "H" },
      { label: "Image", file: logo },
    ],
    text: "https://vey.example/logo",
  },
];

async function exportBoth(page: Page): Promise<{ svg: Buffer; png: Buffer }> {
  const written = async () =>
    (await hostCalls(page, "fs", "write")).map((call) => Buffer.from(call.bytes ?? "", "base64"));
  await page.getByRole("button", { name: "SVG", exact: true }).click();
  await expect.poll(async () => (await written()).length, { timeout: 10_000 }).toBe(1);
  await page.getByRole("button", { name: "PNG", exact: true }).click();
  await expect.poll(async () => (await written()).length, { timeout: 10_000 }).toBe(2);
  const [svg, png] = await written();
  return { svg, png };
}

describe("exported files decode to the exact QR text", () => {
  it.each(designs.map((design) => [design.name, design] as const))("with %s", async (_, design) => {
    const { page } = session;
    // A reload starts the design afresh and clears the fake host's record.
    await page.reload();
    await page.locator(".window").waitFor();
    await makeDesign(page, design);
    if (design.style.some((edit) => "file" in edit)) {
      await page.locator(".artboard svg image").waitFor();
    }
    const { svg, png } = await exportBoth(page);
    expect(pngSize(png).width).toBe(1024);
    expect((await decodePng(png)).toString("utf8")).toBe(design.text);
    expect((await decodeSvg(svg)).toString("utf8")).toBe(design.text);
  });
});
