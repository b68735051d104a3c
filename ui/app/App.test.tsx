// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type * as EncodeModule from "../qr-model/encodeMatrix.ts";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost } from "../testing/fakeHost.ts";
import { setUpdateState } from "../updates/updaterStore.ts";
import { App } from "./App.tsx";
import { LanguageProvider, useLanguage } from "./LanguageProvider.tsx";

vi.mock("../qr-model/encodeMatrix.ts", async (importOriginal) => {
  const real = await importOriginal<typeof EncodeModule>();
  return { ...real, encodeMatrix: vi.fn(real.encodeMatrix) };
});

const encodeCalls = vi.mocked(encodeMatrix);

function SpanishButton() {
  const { setLang } = useLanguage();
  return <button onClick={() => setLang("es")}>to Spanish</button>;
}

function renderApp() {
  return render(
    <LanguageProvider>
      <App />
      <SpanishButton />
    </LanguageProvider>,
  );
}

const byLabel = <T extends HTMLElement>(label: string | RegExp) => screen.getByLabelText<T>(label);
const type = (label: string | RegExp, value: string) =>
  fireEvent.change(byLabel(label), { target: { value } });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole("button", { name }));
const showTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
const exportButton = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
const artboardSvg = () => document.querySelector(".artboard svg");
const notices = () => [...document.querySelectorAll(".notice.error")].map((p) => p.textContent);

beforeAll(() => {
  // jsdom has dialog elements without their modal methods.
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
});

beforeEach(() => {
  localStorage.setItem("vey.language", "en");
  encodeCalls.mockClear();
});

let host: InstalledFakeHost | undefined;

afterEach(() => {
  cleanup();
  host?.remove();
  host = undefined;
  setUpdateState({ checked: false, checking: false, pending: null });
  localStorage.clear();
});

describe("App at start", () => {
  it("starts on an empty URL that blocks drawing, with the column hidden and the language asked", () => {
    localStorage.clear();
    renderApp();
    expect(screen.getByRole("button", { name: "URL" }).className).toBe("source-row selected");
    expect(document.querySelector(".artboard .empty")?.textContent).toBe("The URL is empty.");
    expect(exportButton("SVG").disabled).toBe(true);
    expect(exportButton("PNG").disabled).toBe(true);
    expect(document.querySelector(".workspace")?.className).toBe("workspace");
    expect(document.querySelector(".library")).toBeNull();
    const languageSheet = screen.getByText("Language · Idioma").closest("dialog");
    expect(languageSheet?.hasAttribute("open")).toBe(true);
  });

  it("places every sheet in the page from the start, closed, with its content rendered", () => {
    renderApp();
    const dialogs = [...document.querySelectorAll("dialog")];
    expect(dialogs.map((dialog) => dialog.querySelector("h2")?.textContent)).toEqual([
      "Vey",
      "Settings",
      "Vey",
      "Import a CSV",
    ]);
    expect(dialogs.map((dialog) => dialog.hasAttribute("open"))).toEqual([
      false,
      false,
      false,
      false,
    ]);
    expect(dialogs[0].textContent).toContain("Language · Idioma");
    expect(dialogs[2].querySelector(".sheet-sub")?.textContent).toBe("Version 0.5.0");
  });

  it("runs the hooks of closed sheets: they follow the updater and the language", async () => {
    host = installFakeHost({ script: { update: { rid: 1, version: "0.6.0", body: null } } });
    renderApp();
    const about = screen.getByText("Version 0.5.0").closest("dialog")!;
    const checkButton = about.querySelector<HTMLButtonElement>(".sheet-foot button")!;
    // The start-up check runs while the About sheet is closed, and finds 0.6.0.
    expect(checkButton.textContent).toBe("Checking…");
    expect(checkButton.disabled).toBe(true);
    const update = (await screen.findByText("Vey 0.6.0 available")).closest("dialog")!;
    expect(checkButton.textContent).toBe("Check for updates");
    // Between the About and the bulk sheet, in the window's order of its sheets.
    expect([...document.querySelectorAll("dialog")].indexOf(update)).toBe(3);

    press("to Spanish");
    expect(about.querySelector(".sheet-sub")?.textContent).toBe("Versión 0.5.0");
    expect(update.querySelector("h2")?.textContent).toBe("Vey 0.6.0 disponible");
    expect(screen.getByText("Importar un CSV").closest("dialog")).not.toBeNull();
    expect(document.querySelectorAll("dialog[open]")).toHaveLength(0);
  });

  it("lists the ten kinds in order, each with its icon", () => {
    renderApp();
    const rows = [...document.querySelectorAll(".source-list .source-row")];
    expect(rows.map((row) => row.textContent)).toEqual([
      "URL",
      "Text",
      "Email",
      "Phone",
      "SMS",
      "Wi-Fi",
      "Contact",
      "Location",
      "Event",
      "Cloud QR",
    ]);
    expect(rows.every((row) => row.querySelector("i.glyph > svg") !== null)).toBe(true);
  });
});

describe("App library column", () => {
  it.each<[string | null, boolean]>([
    ["1", true],
    ["true", false],
    ["0", false],
    [null, false],
  ])('with "vey.library.open" holding %s shows the column: %s', (stored, shown) => {
    if (stored !== null) localStorage.setItem("vey.library.open", stored);
    renderApp();
    expect(document.querySelector(".workspace")?.classList.contains("with-library")).toBe(shown);
    expect(document.querySelector(".library") !== null).toBe(shown);
  });

  it('writes "1" or "0" on every toggle', () => {
    renderApp();
    press("Library");
    expect(localStorage.getItem("vey.library.open")).toBe("1");
    expect(document.querySelector(".library")).not.toBeNull();
    press("Library");
    expect(localStorage.getItem("vey.library.open")).toBe("0");
    expect(document.querySelector(".library")).toBeNull();
  });
});

describe("App derivation", () => {
  it("encodes once per payload edit and draws the result", () => {
    renderApp();
    expect(encodeCalls).not.toHaveBeenCalled();
    type("URL", "example.com");
    expect(encodeCalls.mock.calls).toEqual([["https://example.com", "M"]]);
    expect(artboardSvg()?.getAttribute("viewBox")).toBe("0 0 33 33");
    expect(exportButton("SVG").disabled).toBe(false);
  });

  it("redraws colour and margin edits from the cached matrix and re-encodes a new level", () => {
    renderApp();
    type("URL", "example.com");
    showTab("Design");
    encodeCalls.mockClear();

    type("Module color", "#123456");
    type(/^Margin/, "0");
    expect(encodeCalls).not.toHaveBeenCalled();
    expect(artboardSvg()?.innerHTML).toContain("#123456");
    expect(artboardSvg()?.getAttribute("viewBox")).toBe("0 0 25 25");

    type("Error correction", "H");
    expect(encodeCalls.mock.calls).toEqual([["https://example.com", "H"]]);
  });

  it("blocks a text too long for the level with the capacity message and hint", () => {
    renderApp();
    press("Text");
    type("Text", "a".repeat(3000));
    showTab("Design");
    type("Error correction", "H");
    expect(notices()).toEqual([
      "The data (3000 characters) does not fit with correction H. Try level Q or shorten the content.",
    ]);
    expect(artboardSvg()).toBeNull();
    type("Error correction", "L");
    expect(notices()).toEqual([
      "The data (3000 characters) does not fit with correction L. Shorten the content.",
    ]);
    expect(exportButton("PNG").disabled).toBe(true);
  });

  it("translates the kind labels, the title and the blockers at once when the language changes", () => {
    renderApp();
    press("Wi-Fi");
    press("to Spanish");
    expect(document.querySelector(".toolbar-title")?.textContent).toBe("Vey›WiFi");
    expect(screen.getByRole("button", { name: "Teléfono" })).toBeTruthy();
    expect(notices()).toEqual([
      "Falta el nombre de la red (SSID).",
      "Falta la contraseña de la red.",
    ]);
  });
});

describe("App kind selection", () => {
  it("empties the form when the selected kind is pressed again", () => {
    renderApp();
    type("URL", "example.com");
    press("URL");
    expect(byLabel<HTMLInputElement>("URL").value).toBe("");
    expect(notices()).toEqual(["The URL is empty."]);
  });

  it("starts another kind afresh and keeps the style and the tab", () => {
    renderApp();
    showTab("Design");
    type(/^Margin/, "1");
    press("Text");
    expect(document.querySelector(".toolbar-title span:last-child")?.textContent).toBe("Text");
    expect(screen.getByRole("tab", { name: "Design" }).getAttribute("aria-selected")).toBe("true");
    showTab("Content");
    expect(byLabel<HTMLTextAreaElement>("Text").value).toBe("");
    type("Text", "a");
    expect(artboardSvg()?.getAttribute("viewBox")).toBe("0 0 23 23");
  });
});

describe("App inspector tabs", () => {
  it("marks exactly the current tab and shows its content", () => {
    renderApp();
    const tabState = () =>
      screen
        .getAllByRole("tab")
        .map((tab) => [tab.textContent, tab.className, tab.getAttribute("aria-selected")]);
    expect(tabState()).toEqual([
      ["Content", "selected", "true"],
      ["Design", "", "false"],
    ]);
    expect(document.querySelector(".inspector-scroll > section.group")).not.toBeNull();
    showTab("Design");
    expect(tabState()).toEqual([
      ["Content", "", "false"],
      ["Design", "selected", "true"],
    ]);
    expect(screen.queryByLabelText("URL")).toBeNull();
  });
});
