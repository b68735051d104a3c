import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:https";
import type { Server } from "node:https";
import type { AddressInfo } from "node:net";
import { machine, tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { squarePng } from "../decodeQr.ts";
import { HostProgram } from "./hostProgram.ts";

// The window sizes a user can give the program, from its minimum up: both sides of the width at
// which the library column narrows the other columns, the default size and a large one.
const sizes: readonly (readonly [number, number])[] = [
  [900, 640],
  [1040, 720],
  [1041, 720],
  [1180, 820],
  [1500, 1000],
];

type Lang = "es" | "en";
const layouts: readonly [Lang, boolean][] = [
  ["es", true],
  ["es", false],
  ["en", true],
  ["en", false],
];

// One program for the file: each case reloads the page with its own language and column.
let program: HostProgram;
let folder: string;
let logoFile: string;
beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "vey-layout-"));
  logoFile = join(folder, "mark.png");
  await writeFile(logoFile, squarePng(48, [224, 36, 94]));
  program = await HostProgram.start();
});
afterAll(async () => {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
});

async function reloadWith(lang: Lang, library: boolean): Promise<void> {
  await program.session.execute(
    `localStorage.setItem("vey.language", arguments[0]);
     localStorage.setItem("vey.library.open", arguments[1] ? "1" : "0");
     window.__beforeReload = true; location.reload();`,
    lang,
    library,
  );
  await program.waitFor("!window.__beforeReload && document.querySelector('.inspector .field')");
}

/** Resizes the window and waits until the page has laid itself out at the new size. */
async function resize([width, height]: readonly [number, number]): Promise<void> {
  await program.session.setWindowRect({ width, height });
  await program.waitFor(`innerWidth === ${width} && innerHeight === ${height}`);
  await program.session.executeAsync(
    "await new Promise((frame) => requestAnimationFrame(() => requestAnimationFrame(frame)));",
  );
}

const inspector = "//aside[@class='inspector']";
const showDesignTab = () => program.session.click(`${inspector}//button[@role='tab'][2]`);
const chooseKind = (index: number) =>
  program.session.click(`//nav[@class='source-list']/button[${index}]`);

/** Sets an input's value as typing would, through the setter that React watches. */
function setValue(selector: string, value: string): Promise<void> {
  return program.session.execute(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    value,
  );
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const near = (a: number, b: number) => Math.abs(a - b) <= 0.5;

interface CardView {
  stage: Box;
  card: Box;
  /** The card's content box: inside its border and padding. */
  inner: Box;
  /** What the drawing paints: its background square and the band below it. */
  drawing: Box;
  viewBox: [number, number];
}

function cardView(): Promise<CardView> {
  return program.session.execute<CardView>(`
    const box = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const card = document.querySelector(".artboard");
    const svg = card.querySelector("svg");
    const painted = [...svg.querySelectorAll(":scope > rect")].map(box);
    const css = getComputedStyle(card);
    const edge = (side) => parseFloat(css["border" + side + "Width"]) + parseFloat(css["padding" + side]);
    const outer = box(card);
    return {
      stage: box(document.querySelector(".stage")),
      card: outer,
      inner: { left: outer.left + edge("Left"), top: outer.top + edge("Top"),
               right: outer.right - edge("Right"), bottom: outer.bottom - edge("Bottom") },
      drawing: {
        left: Math.min(...painted.map((r) => r.left)), top: Math.min(...painted.map((r) => r.top)),
        right: Math.max(...painted.map((r) => r.right)), bottom: Math.max(...painted.map((r) => r.bottom)),
      },
      viewBox: [svg.viewBox.baseVal.width, svg.viewBox.baseVal.height],
    };`);
}

describe("the preview card in the real program", () => {
  it.each(layouts)(
    "keeps a design with a text band inside its card, scaled down (%s, library %s)",
    async (lang, library) => {
      await reloadWith(lang, library);
      await program.session.type(`${inspector}//label[@class='field']/input`, "vey.app/qr");
      await showDesignTab();
      await program.session.click(`${inspector}//label[@class='check']/input`);
      await program.waitFor("document.querySelectorAll('.artboard svg > rect').length === 2");
      for (const size of sizes) {
        await resize(size);
        const { stage, card, inner, drawing, viewBox } = await cardView();
        const at = `${size.join(" × ")}: ${JSON.stringify({ stage, card, drawing })}`;
        const width = card.right - card.left;
        expect.soft(width <= Math.min(420, stage.right - stage.left) + 0.5, at).toBe(true);
        expect.soft(near(width, card.bottom - card.top), at).toBe(true);
        const inside =
          drawing.left >= inner.left - 0.5 &&
          drawing.right <= inner.right + 0.5 &&
          drawing.top >= inner.top - 0.5 &&
          drawing.bottom <= inner.bottom + 0.5;
        expect.soft(inside, at).toBe(true);
        // Scaled as a whole until its height fits the card: neither squeezed nor left small.
        const [w, h] = viewBox;
        const drawnHeight = drawing.bottom - drawing.top;
        expect.soft(near(drawnHeight, inner.bottom - inner.top), at).toBe(true);
        expect.soft(near(drawing.right - drawing.left, (drawnHeight * w) / h), at).toBe(true);
      }
    },
  );
});

interface RowView {
  labels: string[];
  labelTops: number[];
  controlMiddles: number[];
}

/** Every two-column row of the inspector: its labels and where its fields' parts stand. */
function rowViews(): Promise<RowView[]> {
  return program.session.execute<RowView[]>(`
    return [...document.querySelectorAll(".inspector .row")].map((row) => {
      const fields = [...row.children];
      const control = (field) => field.querySelector("input, select").getBoundingClientRect();
      return {
        labels: fields.map((field) => field.querySelector(":scope > span").textContent),
        labelTops: fields.map((field) => field.querySelector(":scope > span").getBoundingClientRect().top),
        controlMiddles: fields.map((field) => (control(field).top + control(field).bottom) / 2),
      };
    });`);
}

describe("two-column rows in the real program", () => {
  it.each(layouts)(
    "line up their labels and their controls at every size (%s, library %s)",
    async (lang, library) => {
      await reloadWith(lang, library);
      // The Design tab with every row shown: gradient fill, a logo and a band.
      await program.session.type(`${inspector}//label[@class='field']/input`, "vey.app/qr");
      await showDesignTab();
      await program.session.click(`${inspector}//select/option[@value='gradient']`);
      await program.session.type(`${inspector}//input[@type='file']`, logoFile);
      await program.session.click(`${inspector}//label[@class='check']/input`);
      await program.waitFor("document.querySelectorAll('.inspector .row').length === 6");
      const designRows = await collectRows();
      // The contact card's three rows, then the position's one.
      await program.session.click(`${inspector}//button[@role='tab'][1]`);
      await chooseKind(7);
      await program.waitFor("document.querySelectorAll('.inspector .row').length === 3");
      const contactRows = await collectRows();
      await chooseKind(8);
      await program.waitFor("document.querySelectorAll('.inspector .row').length === 1");
      const positionRows = await collectRows();

      for (const [at, row] of [...designRows, ...contactRows, ...positionRows]) {
        const where = `${at}, ${row.labels.join(" / ")}: ${JSON.stringify(row)}`;
        expect.soft(near(row.labelTops[0], row.labelTops[1]), where).toBe(true);
        expect.soft(near(row.controlMiddles[0], row.controlMiddles[1]), where).toBe(true);
      }
    },
  );
});

/** The rows seen at every size, each with the size it was seen at. */
async function collectRows(): Promise<[string, RowView][]> {
  const seen: [string, RowView][] = [];
  for (const size of sizes) {
    await resize(size);
    for (const row of await rowViews()) seen.push([size.join(" × "), row]);
  }
  return seen;
}

interface DateFieldView {
  width: number;
  /** The width the control takes when nothing narrows it: the whole date and time. */
  needed: number;
  right: number;
  /** The right edge of the inspector's content. */
  limit: number;
}

describe("the event's date-time fields in the real program", () => {
  it.each(layouts)(
    "show the whole date and time at every size (%s, library %s)",
    async (lang, library) => {
      await reloadWith(lang, library);
      await chooseKind(9);
      await program.waitFor("document.querySelectorAll('input[type=datetime-local]').length === 2");
      await setValue("input[type=datetime-local]", "2025-12-28T23:45");
      await setValue(".field + .field input[type=datetime-local]", "2025-12-29T10:30");
      for (const size of sizes) {
        await resize(size);
        const fields = await program.session.execute<DateFieldView[]>(`
          const scroll = document.querySelector(".inspector-scroll");
          const limit = scroll.getBoundingClientRect().right - parseFloat(getComputedStyle(scroll).paddingRight);
          return [...document.querySelectorAll("input[type=datetime-local]")].map((input) => {
            const { width, right } = input.getBoundingClientRect();
            input.style.width = "max-content";
            const needed = input.getBoundingClientRect().width;
            input.style.width = "";
            return { width, needed, right, limit };
          });`);
        for (const field of fields) {
          const at = `${size.join(" × ")}: ${JSON.stringify(field)}`;
          expect.soft(field.width >= field.needed - 0.5, at).toBe(true);
          expect.soft(field.right <= field.limit + 0.5, at).toBe(true);
        }
      }
    },
  );
});

describe("the logo picker in the real program", () => {
  it.each<[Lang, string, string]>([
    ["es", "Elegir imagen…", "Sin imagen"],
    ["en", "Choose image…", "No image"],
  ])(
    "speaks the interface's language (%s) and hands the picked file's name to its status",
    async (lang, choose, none) => {
      await reloadWith(lang, false);
      await program.session.type(`${inspector}//label[@class='field']/input`, "vey.app/qr");
      await showDesignTab();
      const picker = `${inspector}//label[@class='field'][input[@type='file']]`;
      const view = () =>
        program.session.execute<{ texts: (string | null)[]; native: number }>(
          `const field = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
           const { width, height } = field.querySelector("input[type=file]").getBoundingClientRect();
           return { texts: [...field.querySelectorAll("button, output")].map((part) => part.textContent),
                    native: width * height };`,
          picker,
        );
      const before = await view();
      expect(before.texts).toEqual([choose, none]);
      // The engine's own button and status, which would stay in English, take no room at all.
      expect(before.native).toBeLessThanOrEqual(1);

      // The web view leaves a page under automation no chooser to answer: it hands the input
      // the files sent to it. So the button is checked to reach the input once (not a second
      // time through the label around both), then a file is given to the input.
      await program.session.execute(
        `const input = document.querySelector(".inspector input[type=file]");
         window.__pickerOpened = 0;
         input.addEventListener("click", () => window.__pickerOpened++);`,
      );
      await program.session.click(`${picker}/button`);
      expect(await program.session.execute("return window.__pickerOpened;")).toBe(1);
      await program.session.type(`${picker}/input`, logoFile);
      await program.waitFor("document.querySelector('.artboard svg image')");
      expect((await view()).texts).toEqual([choose, "mark.png"]);
    },
  );
});

interface LabelView {
  label: string;
  scrollWidth: number;
  clientWidth: number;
  scrollHeight: number;
  clientHeight: number;
  /** How many lines the label's text runs onto. */
  lines: number;
  /** Whether every line of the label lies within the button's box. */
  inside: boolean;
}

/** Every button on screen that holds a label, outside closed sheets. */
function labelViews(): Promise<LabelView[]> {
  return program.session.execute<LabelView[]>(`
    const views = [];
    for (const button of document.querySelectorAll("button")) {
      if (button.getClientRects().length === 0 || button.closest("dialog:not([open])")) continue;
      const rects = [];
      const texts = document.createTreeWalker(button, NodeFilter.SHOW_TEXT);
      for (let text = texts.nextNode(); text; text = texts.nextNode()) {
        if (!text.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(text);
        rects.push(...[...range.getClientRects()].filter((rect) => rect.width > 0));
      }
      if (rects.length === 0) continue;
      rects.sort((a, b) => a.top - b.top);
      // A piece of text that starts below the bottom of the one before it is on a line of its own.
      const lines = 1 + rects.filter((rect, i) => i > 0 && rect.top >= rects[i - 1].bottom - 1).length;
      const box = button.getBoundingClientRect();
      const inside = rects.every((rect) => rect.left >= box.left - 0.5 && rect.right <= box.right + 0.5 &&
        rect.top >= box.top - 0.5 && rect.bottom <= box.bottom + 0.5);
      const { scrollWidth, clientWidth, scrollHeight, clientHeight } = button;
      views.push({ label: button.textContent.trim(), scrollWidth, clientWidth, scrollHeight,
        clientHeight, lines, inside });
    }
    return views;`);
}

const run = promisify(execFile);
const updateHost = "releases.vey.app";

describe("button labels in the real program", () => {
  // A local update server offers a newer version, so that the toolbar's update button and the
  // update sheet are on screen too.
  let server: Server;
  let first: HostProgram;
  beforeAll(async () => {
    const key = join(folder, "key.pem");
    const cert = join(folder, "cert.pem");
    await run("openssl", [
      ..."req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1".split(" "),
      ...["-subj", `/CN=${updateHost}`, "-addext", `subjectAltName=DNS:${updateHost}`],
      ...["-keyout", key, "-out", cert],
    ]);
    const manifest = JSON.stringify({
      version: "9.9.9",
      notes: "",
      pub_date: "2026-01-01T00:00:00Z",
      platforms: {
        [`linux-${machine()}-setup`]: {
          url: `https://${updateHost}/vey/vey-setup-9.9.9-linux-${machine()}.run`,
          signature: "c2lnbmF0dXJl",
        },
      },
    });
    server = createServer(
      { key: await readFile(key), cert: await readFile(cert) },
      (_, response) => {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(manifest);
      },
    );
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    first = program;
    program = await HostProgram.start({
      env: {
        VEY_TEST_CONNECT_TO: `${updateHost}:443:127.0.0.1:${(server.address() as AddressInfo).port}`,
        VEY_TEST_CA_FILE: cert,
      },
    });
  });
  afterAll(async () => {
    await program.stop();
    program = first;
    await new Promise((resolve) => server.close(resolve));
  });

  const library = "//section[@class='library']";
  const sheets: Record<Lang, Record<string, string>> = {
    es: { update: "Actualizar 9.9.9", settings: "Configuración", about: "Acerca de", bulk: "CSV" },
    en: { update: "Update 9.9.9", settings: "Settings", about: "About", bulk: "CSV" },
  };

  it.each<[Lang, string[]]>([
    ["es", ["Actualizar", "Guardar como nuevo", "Crear", "Actualizar y reiniciar", "Ahora no"]],
    ["en", ["Update", "Save as new", "Create", "Update and restart", "Not now"]],
  ])(
    "keeps every label on one line inside its button in the toolbar, the sheets and the library (%s)",
    async (lang, expectedLabels) => {
      const overflowing: string[] = [];
      const seen = new Set<string>();
      const check = async (where: string) => {
        for (const view of await labelViews()) {
          seen.add(view.label);
          const fits =
            view.scrollWidth <= view.clientWidth &&
            view.scrollHeight <= view.clientHeight &&
            view.lines === 1 &&
            view.inside;
          if (!fits) overflowing.push(`${where}: ${JSON.stringify(view)}`);
        }
      };
      for (const size of [
        [900, 640],
        [1180, 820],
      ] as const) {
        const at = `${lang} ${size.join(" × ")}`;
        // The first-run sheet, then the window with an item open in the library column.
        await program.session.execute(
          `localStorage.removeItem("vey.language"); window.__beforeReload = true; location.reload();`,
        );
        await program.waitFor("!window.__beforeReload && document.querySelector('dialog[open]')");
        await resize(size);
        await check(`${at}, language sheet`);
        await reloadWith(lang, true);
        await program.waitFor("document.querySelector('.update-btn')");
        await resize(size);
        await program.session.type(`${inspector}//label[@class='field']/input`, "vey.app/qr");
        await program.session.click(`${library}//div[@class='library-actions']/button`);
        await program.waitFor("document.querySelectorAll('.library-actions .btn').length === 2");
        await check(`${at}, an item open`);
        await program.session.click(`${library}//div[@class='library-filters']/button`);
        await program.waitFor("document.querySelector('.library-newfolder')");
        await check(`${at}, a new folder`);
        for (const [sheet, opener] of Object.entries(sheets[lang])) {
          await program.session.click(
            `//div[@class='toolbar-actions']/button[normalize-space()='${opener}' or @aria-label='${opener}']`,
          );
          await program.waitFor("document.querySelector('dialog[open]')");
          await check(`${at}, ${sheet} sheet`);
          await program.session.execute("document.querySelector('dialog[open]').close();");
          await program.waitFor("!document.querySelector('dialog[open]')");
        }
      }
      expect(overflowing).toEqual([]);
      expect([...seen]).toEqual(expect.arrayContaining(expectedLabels));
    },
  );
});
