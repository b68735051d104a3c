// The built interface in Debian's Chromium with the fake host of the browser tests: how long a
// keystroke takes to reach the preview (validate, encode, draw), for a short URL and for a long
// text, and how long the toolbar's PNG export takes to produce a 4096 × 4096 file.
//
// Run from ui/ (as `make bench` does). The interface is measured as built in ui/dist; when that
// folder has no build yet, it is built first. An existing build is used as it is.
import { spawnSync } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { launchChromium, openSession } from "../ui/e2e/appSession.ts";
import type { Session } from "../ui/e2e/appSession.ts";
import { pngSize } from "../ui/e2e/decodeQr.ts";
import { applyEdits, chooseKind } from "../ui/e2e/editing.ts";
import { hostCallCount, hostWrites } from "../ui/e2e/fakeHost.ts";
import { startStaticServer } from "../ui/e2e/staticServer.ts";

type Page = Session["page"];

const distDir = join(process.cwd(), "dist");
const builtPage = join(distDir, "index.html");
if (!existsSync(builtPage)) {
  console.log("ui/dist has no build: building the interface first");
  const build = spawnSync("npx", ["vite", "build", "--logLevel", "warn"], {
    stdio: "inherit",
  });
  if (build.status !== 0) throw new Error("the interface did not build");
}

/** One keystroke: from its input event to the preview's change, and to the next frame after. */
interface KeySample {
  changed: number;
  frame: number;
}

interface KeyProbe {
  /** Off while a field is filled before a round, so that the fill is not measured. */
  armed: boolean;
  samples: KeySample[];
}

declare global {
  interface Window {
    __keyProbe: KeyProbe;
    /** When each click reached the page, by `performance.now()`. */
    __clicks: number[];
  }
}

// Runs in the page. An input event starts the clock (the window's capturing listener runs before
// the interface's own); the first change under the artboard after it is the new drawing, and the
// animation frame after that change is the frame that shows it.
function installKeyProbe() {
  const probe: KeyProbe = { armed: false, samples: [] };
  window.__keyProbe = probe;
  let start: number | null = null;
  addEventListener("input", () => (start = probe.armed ? performance.now() : null), true);
  const artboard = document.querySelector(".artboard");
  if (!artboard) throw new Error("no preview in the page");
  new MutationObserver(() => {
    if (start === null) return;
    const from = start;
    start = null;
    const changed = performance.now() - from;
    requestAnimationFrame(() => probe.samples.push({ changed, frame: performance.now() - from }));
  }).observe(artboard, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });
}

const keySampleCount = (page: Page) => page.evaluate(() => window.__keyProbe.samples.length);

const setArmed = (page: Page, armed: boolean) =>
  page.evaluate((on) => {
    window.__keyProbe.armed = on;
  }, armed);

// A fixed sequence of letters, so that every keystroke gives a new text and a new symbol.
let seed = 7;
const nextLetter = () => {
  seed = (seed * 1103515245 + 12345) % 2 ** 31;
  return "abcdefghijklmnopqrstuvwxyz"[seed % 26];
};

/**
 * Types `keys` letters after each of `rounds` starting texts (the field filled with the text
 * first, unmeasured) and gives one sample per letter; the first round only warms up.
 */
async function measureKeystrokes(
  page: Page,
  label: string,
  startText: (round: number) => string,
  rounds: number,
  keys: number,
): Promise<KeySample[]> {
  for (let round = 0; round <= rounds; round++) {
    await setArmed(page, false);
    await applyEdits(page, [{ label, fill: startText(round) }]);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(done)));
    await setArmed(page, true);
    for (let key = 0; key < keys; key++) {
      const before = await keySampleCount(page);
      await page.keyboard.type(nextLetter());
      await page.waitForFunction((count) => window.__keyProbe.samples.length > count, before);
    }
    if (round === 0) {
      await page.evaluate(() => {
        window.__keyProbe.samples.length = 0;
      });
    }
  }
  return page.evaluate(() => window.__keyProbe.samples);
}

/**
 * Clicks PNG `reps` times with 4096 chosen and gives, per click, the time until the write, and
 * the size of the file written.
 */
async function measurePngExport(page: Page, reps: number) {
  await applyEdits(page, [{ label: "URL", fill: "example.com/poster" }]);
  await page.locator(".artboard svg").waitFor();
  await page.locator("select.btn-select").selectOption("4096");
  await page.evaluate(() => {
    const clicks: number[] = [];
    window.__clicks = clicks;
    addEventListener("click", () => clicks.push(performance.now()), true);
  });
  const png = page.getByRole("button", { name: "PNG", exact: true });
  // One unmeasured export first, for the page's code and the raster path to warm up.
  for (let rep = 0; rep <= reps; rep++) {
    await png.click();
    await page.waitForFunction((clicks) => window.__clicks.length === clicks, rep + 1);
    while ((await hostCallCount(page, "fs", "write")) < rep + 1) await page.waitForTimeout(20);
  }
  const clicks = await page.evaluate(() => window.__clicks);
  const writes = await hostWrites(page);
  const sizes = new Set(writes.map(({ bytes }) => JSON.stringify(pngSize(bytes))));
  if (sizes.size !== 1 || !sizes.has(JSON.stringify({ width: 4096, height: 4096 }))) {
    console.log(`warning: the PNG files were not all 4096 × 4096: ${[...sizes].join(" ")}`);
  }
  return {
    times: writes.slice(1).map((write, i) => write.time - clicks[i + 1]),
    kilobytes: writes[0].bytes.length / 1024,
  };
}

/** The nearest-rank percentile of the samples. */
function percentile(samples: readonly number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)];
}

const ms = (value: number) => `${value.toFixed(1)} ms`.padStart(10);

function report(name: string, samples: readonly number[], target?: number): void {
  const median = percentile(samples, 0.5);
  const p95 = percentile(samples, 0.95);
  const verdict =
    target === undefined
      ? ""
      : `   target < ${target} ms: median ${median < target ? "met" : "missed"}, p95 ${p95 < target ? "met" : "missed"}`;
  console.log(
    `${name.padEnd(44)}${String(samples.length).padStart(5)}${ms(median)}${ms(p95)}${verdict}`,
  );
}

const longText = (round: number) =>
  `${round} `.padEnd(1985, "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ");

const server = await startStaticServer(distDir);
const browser = await launchChromium();
try {
  const built = statSync(builtPage).mtime.toISOString().slice(0, 16).replace("T", " ");
  console.log(`interface in Chromium ${browser.version()} (ui/dist built ${built}), fake host`);
  console.log(`${"".padEnd(44)}${"n".padStart(5)}${"median".padStart(10)}${"p95".padStart(10)}`);

  const session = await openSession(browser, server.url);
  try {
    const { page } = session;
    await page.evaluate(installKeyProbe);
    const short = await measureKeystrokes(page, "URL", (round) => `ex${round}.io/`, 20, 15);
    report(
      "keystroke → preview changed, short URL",
      short.map((s) => s.changed),
    );
    report(
      "keystroke → next frame, short URL",
      short.map((s) => s.frame),
      16,
    );

    await chooseKind(page, "Text");
    const long = await measureKeystrokes(page, "Text", longText, 10, 15);
    report(
      "keystroke → preview changed, 2,000-char text",
      long.map((s) => s.changed),
    );
    report(
      "keystroke → next frame, 2,000-char text",
      long.map((s) => s.frame),
      100,
    );
  } finally {
    await session.close();
  }

  const exporting = await openSession(browser, server.url, {
    host: { savePath: "/home/ana/My codes/vey-url.png" },
  });
  try {
    const { times, kilobytes } = await measurePngExport(exporting.page, 30);
    report(`PNG 4096 × 4096 (${kilobytes.toFixed(0)} KB): click → write`, times);
  } finally {
    await exporting.close();
  }
} finally {
  await browser.close();
  await server.close();
}
