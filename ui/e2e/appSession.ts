import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { installFakeHost } from "./fakeHost.ts";
import type { FakeHostOptions } from "./fakeHost.ts";
import { startStaticServer } from "./staticServer.ts";
import type { StaticServer } from "./staticServer.ts";

export const distDir = fileURLToPath(new URL("../dist", import.meta.url));

const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface SessionOptions {
  host?: FakeHostOptions;
  /** Local storage to hold before the first load. */
  storage?: Record<string, string>;
  colorScheme?: "light" | "dark";
  viewport?: { width: number; height: number };
}

export interface Session {
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

/** Serves the built interface for the tests of one file. */
export async function serveDist(): Promise<StaticServer> {
  if (!existsSync(join(distDir, "index.html"))) {
    throw new Error(`no built interface in ${distDir}: run "npx vite build" in ui/ first`);
  }
  return startStaticServer(distDir);
}

/** Debian's Chromium, headless, on a fresh temporary profile that is removed when it closes. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumArgs,
  });
}

/**
 * A new browser context (its own storage) with the fake host, on the interface's page. By
 * default English is already chosen, so the first-run sheet stays closed; pass `storage: {}` for
 * a first run.
 */
export async function openSession(
  browser: Browser,
  origin: string,
  options: SessionOptions = {},
): Promise<Session> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 820 },
    colorScheme: options.colorScheme ?? "light",
    timezoneId: "UTC",
    locale: "en-US",
  });
  const close = () => context.close();
  try {
    await installFakeHost(context, options.host ?? {});
    const page = await context.newPage();
    const storage = options.storage ?? { "vey.language": "en" };
    if (Object.keys(storage).length > 0) {
      // Any page of the origin gives access to its storage; the server answers 404 here.
      await page.goto(`${origin}/storage-seed`);
      await page.evaluate((entries) => {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      }, storage);
    }
    await page.goto(`${origin}/`);
    await page.locator(".window").waitFor();
    return { context, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
