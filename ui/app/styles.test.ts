// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";

const stylesheet = readFileSync(`${import.meta.dirname}/styles.css`, "utf8");

type Scheme = "light" | "dark";

/**
 * Lays `markup` out with the stylesheet in a frame of the given width; the frame's colour scheme
 * is what its page sees as the system preference. Returns the computed style of `[data-probe]`.
 */
function probe(markup: string, { width = 1280, scheme = "light" as Scheme } = {}) {
  const frame = document.createElement("iframe");
  frame.style.width = `${width}px`;
  frame.style.height = "800px";
  frame.style.colorScheme = scheme;
  document.body.append(frame);
  const page = frame.contentDocument!;
  const style = page.createElement("style");
  style.textContent = stylesheet;
  page.head.append(style);
  page.body.innerHTML = markup;
  return page.defaultView!.getComputedStyle(page.querySelector("[data-probe]")!);
}

const kebab = (name: string) => name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);

afterEach(() => {
  document.body.innerHTML = "";
});

describe("styles.css", () => {
  it.each([
    ["light", "rgb(236, 236, 238)", "rgb(10, 108, 255)", "rgb(255, 255, 255)"],
    ["dark", "rgb(44, 44, 46)", "rgb(47, 124, 255)", "rgb(255, 255, 255)"],
  ] as const)(
    "in the %s scheme paints the toolbar %s and the accent %s",
    (scheme, chrome, accent, accentText) => {
      expect(
        probe(`<header class="toolbar" data-probe></header>`, { scheme }).backgroundColor,
      ).toBe(chrome);
      const primary = probe(`<button class="btn primary" data-probe>PNG</button>`, { scheme });
      expect([primary.backgroundColor, primary.color]).toEqual([accent, accentText]);
    },
  );

  it.each([
    [1040, true, "160px 200px 1fr 260px"],
    [1041, true, "176px 232px 1fr 288px"],
    [1040, false, "176px 1fr 288px"],
    [1041, false, "176px 1fr 288px"],
  ])(
    "at %i px with the library column %s lays the workspace out as %s",
    (width, library, columns) => {
      const classes = library ? "workspace with-library" : "workspace";
      expect(
        probe(`<div class="${classes}" data-probe></div>`, { width }).gridTemplateColumns,
      ).toBe(columns);
    },
  );

  // Where two classes of one element set the same property, the later rule has to win.
  it.each([
    [
      "a selected kind row's icon takes the accent text colour",
      `<button class="source-row selected"><i class="glyph" data-probe></i></button>`,
      { color: "rgb(255, 255, 255)" },
    ],
    [
      "an unselected kind row's icon is secondary text",
      `<button class="source-row"><i class="glyph" data-probe></i></button>`,
      { color: "rgb(110, 110, 115)" },
    ],
    [
      "a library row is taller than a kind row",
      `<button class="source-row library-row" data-probe></button>`,
      { height: "34px" },
    ],
    [
      "a bulk report line that is also an error line looks like a report",
      `<p class="error-line bulk-report" data-probe></p>`,
      { marginTop: "12px", fontSize: "12px", lineHeight: "18px", color: "rgb(110, 110, 115)" },
    ],
    [
      "the wide sheet is wider",
      `<dialog class="sheet wide" data-probe></dialog>`,
      { width: "360px" },
    ],
    [
      "a warning notice is in the warning colour",
      `<p class="notice warn" data-probe></p>`,
      { color: "rgb(178, 80, 0)" },
    ],
    [
      "the update button takes the accent colour over the button's",
      `<button class="btn update-btn" data-probe></button>`,
      { color: "rgb(10, 108, 255)" },
    ],
    [
      "the last field of a library editor has the smaller bottom margin",
      `<div class="library-detail"><label class="field"></label><label class="field" data-probe></label><label class="check"></label></div>`,
      { marginBottom: "8px" },
    ],
    [
      "an earlier field of a library editor keeps the usual margin",
      `<div class="library-detail"><label class="field" data-probe></label><label class="field"></label></div>`,
      { marginBottom: "10px" },
    ],
    [
      "a field inside a sheet is left-aligned under the centred text",
      `<dialog class="sheet"><label class="field" data-probe></label></dialog>`,
      { marginTop: "16px", textAlign: "left" },
    ],
  ])("%s", (_, markup, expected) => {
    const style = probe(markup);
    const actual = Object.fromEntries(
      Object.keys(expected).map((name) => [name, style.getPropertyValue(kebab(name))]),
    );
    expect(actual).toEqual(expected);
  });
});
