// Takes screenshots of the built interface, both languages, light and dark, for a person to
// look at. Run from ui/ after a build: node e2e/screenshots.ts [folder], default /tmp/shots.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { launchChromium, openSession, serveDist } from "./appSession.ts";
import { applyEdits, chooseKind, showTab } from "./editing.ts";

type Language = "en" | "es";
type Scheme = "light" | "dark";

const folder = process.argv[2] ?? "/tmp/shots";
const update = { rid: 1, version: "0.6.0", body: "Faster exports." };

async function shoot(page: Page, name: string): Promise<void> {
  await page.screenshot({ path: join(folder, `${name}.png`) });
  console.log(join(folder, `${name}.png`));
}

const labels = {
  en: { design: "Design", content: "Content", settings: "Settings", about: "About" },
  es: { design: "Diseño", content: "Contenido", settings: "Configuración", about: "Acerca de" },
} as const;

async function windowShots(browser: Browser, origin: string, lang: Language, scheme: Scheme) {
  const session = await openSession(browser, origin, {
    colorScheme: scheme,
    storage: { "vey.language": lang },
    host: { update, savePath: "/home/ana/vey-url.svg" },
  });
  const { page } = session;
  const name = `${lang}-${scheme}`;
  try {
    await shoot(page, `${name}-empty`);
    await applyEdits(page, [{ label: "URL", fill: "vey.example/menu" }]);
    await page.getByRole("button", { name: "SVG", exact: true }).click();
    await page.locator(".toolbar-status").waitFor();
    await shoot(page, `${name}-content`);

    await page.getByRole("tab", { name: labels[lang].design }).click();
    const band = lang === "en" ? "Add bottom band" : "Añadir banda inferior";
    await applyEdits(page, [
      { label: lang === "en" ? "Modules" : "Módulos", select: "rounded" },
      { label: lang === "en" ? "Fill" : "Relleno", select: "gradient" },
      { label: band, check: true },
    ]);
    await shoot(page, `${name}-design`);

    await page.getByRole("tab", { name: labels[lang].content }).click();
    await chooseKind(page, lang === "en" ? "Wi-Fi" : "WiFi");
    await page.getByRole("button", { name: lang === "en" ? "Library" : "Biblioteca" }).click();
    await shoot(page, `${name}-wifi-blocked-library`);

    await page.getByRole("button", { name: labels[lang].settings }).click();
    await shoot(page, `${name}-settings`);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: labels[lang].about }).click();
    await shoot(page, `${name}-about`);
  } finally {
    await session.close();
  }
}

async function narrowShot(browser: Browser, origin: string) {
  const session = await openSession(browser, origin, {
    viewport: { width: 1040, height: 720 },
    storage: { "vey.language": "en", "vey.library.open": "1" },
  });
  try {
    await chooseKind(session.page, "Contact");
    await applyEdits(session.page, [
      { label: "First name", fill: "Ana" },
      { label: "Organization", fill: "Taller Norte" },
    ]);
    await showTab(session.page, "Content");
    await shoot(session.page, "en-light-1040-library");
  } finally {
    await session.close();
  }
}

async function firstRunShots(browser: Browser, origin: string) {
  for (const scheme of ["light", "dark"] as const) {
    const session = await openSession(browser, origin, { colorScheme: scheme, storage: {} });
    try {
      await shoot(session.page, `first-run-${scheme}`);
    } finally {
      await session.close();
    }
  }
}

await mkdir(folder, { recursive: true });
const [server, browser] = await Promise.all([serveDist(), launchChromium()]);
try {
  await firstRunShots(browser, server.url);
  for (const lang of ["en", "es"] as const) {
    for (const scheme of ["light", "dark"] as const) {
      await windowShots(browser, server.url, lang, scheme);
    }
  }
  await narrowShot(browser, server.url);
} finally {
  await browser.close();
  await server.close();
}
