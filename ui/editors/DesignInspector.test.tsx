// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider, useLanguage } from "../app/LanguageProvider.tsx";
import { defaultStyle } from "../qr-model/style.ts";
import type { GradientPaint, Style } from "../qr-model/style.ts";
import { DesignInspector } from "./DesignInspector.tsx";

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.unstubAllGlobals();
});

/**
 * Renders the inspector as the App does: the owner keeps each style handed back and passes it
 * in again. `changes` records every style handed back, in order.
 */
function renderInspector(initial: Style, lang: "en" | "es" = "en") {
  localStorage.setItem("vey.language", lang);
  const changes: Style[] = [];
  function Owner() {
    const [style, setStyle] = useState(initial);
    return (
      <DesignInspector
        style={style}
        onChange={(next) => {
          changes.push(next);
          setStyle(next);
        }}
      />
    );
  }
  function SpanishButton() {
    const { setLang } = useLanguage();
    return <button onClick={() => setLang("es")}>to-spanish</button>;
  }
  const view = render(
    <LanguageProvider>
      <Owner />
      <SpanishButton />
    </LanguageProvider>,
  );
  return { ...view, changes, last: () => changes[changes.length - 1] };
}

const pngFile = (bytes: number[], name = "logo.png") =>
  new File([new Uint8Array(bytes)], name, { type: "image/png" });

const gradient: GradientPaint = {
  type: "gradient",
  kind: "linear",
  from: "#aa0000",
  to: "#0000aa",
  angle: 120,
};
const logo = { dataUrl: "data:image/png;base64,AAAA", sizeRatio: 0.3, padding: 2 };
const frame = { text: "HELLO", textColor: "#ffffff", bgColor: "#111111" };
const solidStyle: Style = { ...defaultStyle, logo, frame };
const gradientStyle: Style = { ...defaultStyle, fg: gradient, eyeFrameColor: "#00ff00" };

const colorInput = (label: string) =>
  screen.getByLabelText(label, { selector: "input[type=color]" });

describe("DesignInspector", () => {
  it.each([
    ["en", ["Shape", "Color", "Structure", "Logo", "Text frame"]],
    ["es", ["Forma", "Color", "Estructura", "Logo", "Marco con texto"]],
  ] as const)("shows its five groups in order (%s)", (lang, titles) => {
    const { container } = renderInspector(defaultStyle, lang);
    const groups = container.querySelectorAll(":scope > section.group");
    expect([...groups].map((g) => g.querySelector(":scope > h3.group-title")?.textContent)).toEqual(
      titles,
    );
  });

  it.each<[string, Style, string, Partial<Style>]>([
    ["Modules", solidStyle, "dot", { moduleShape: "dot" }],
    ["Eye frame", solidStyle, "leaf", { eyeFrameShape: "leaf" }],
    ["Eye center", solidStyle, "circle", { eyeBallShape: "circle" }],
    ["Module color", solidStyle, "#ff8800", { fg: { type: "solid", color: "#ff8800" } }],
    ["From", gradientStyle, "#00aa00", { fg: { ...gradient, from: "#00aa00" } }],
    ["To", gradientStyle, "#00aa00", { fg: { ...gradient, to: "#00aa00" } }],
    ["Type", gradientStyle, "radial", { fg: { ...gradient, kind: "radial" } }],
    ["Angle 120°", gradientStyle, "200", { fg: { ...gradient, angle: 200 } }],
    ["Background", solidStyle, "#fafafa", { bg: "#fafafa" }],
    ["Eye frame color", gradientStyle, "#123123", { eyeFrameColor: "#123123" }],
    ["Margin 4 modules", solidStyle, "9", { margin: 9 }],
    ["Error correction", solidStyle, "H", { ecc: "H" }],
    ["Size 30%", solidStyle, "35", { logo: { ...logo, sizeRatio: 0.35 } }],
    ["Padding 2", solidStyle, "2.5", { logo: { ...logo, padding: 2.5 } }],
    ["Text", solidStyle, "  Hi  ", { frame: { ...frame, text: "  Hi  " } }],
    ["Text color", solidStyle, "#222222", { frame: { ...frame, textColor: "#222222" } }],
    ["Band background", solidStyle, "#333333", { frame: { ...frame, bgColor: "#333333" } }],
  ])("hands back a whole new style when %s changes", (label, start, value, fields) => {
    const snapshot = structuredClone(start);
    const { changes } = renderInspector(start);
    change(screen.getByLabelText(label, { selector: "select, input:not([type=checkbox])" }), value);
    expect(changes).toEqual([{ ...snapshot, ...fields }]);
    expect(start).toEqual(snapshot);
  });

  it("switches the fill between solid and a fresh linear gradient from the base colour", () => {
    const { last } = renderInspector({ ...defaultStyle, fg: { type: "solid", color: "#123456" } });
    change(screen.getByLabelText("Fill"), "gradient");
    expect(last().fg).toEqual({
      type: "gradient",
      kind: "linear",
      from: "#123456",
      to: "#4f46e5",
      angle: 45,
    });
    expect(screen.queryByLabelText("Module color")).toBeNull();
    expect(screen.getByLabelText("Angle 45°")).toHaveProperty("value", "45");

    change(screen.getByLabelText("From"), "#ff0000");
    change(screen.getByLabelText("To"), "#00ff00");
    change(screen.getByLabelText("Type"), "radial");
    expect(screen.queryByLabelText(/^Angle/)).toBeNull();
    expect(last().fg).toMatchObject({ kind: "radial", angle: 45 });

    change(screen.getByLabelText("Fill"), "solid");
    expect(last().fg).toEqual({ type: "solid", color: "#ff0000" });
    change(screen.getByLabelText("Fill"), "gradient");
    expect(last().fg).toEqual({
      type: "gradient",
      kind: "linear",
      from: "#ff0000",
      to: "#4f46e5",
      angle: 45,
    });
  });

  it.each([
    ["Eye frame color", "eyeFrameColor"],
    ["Eye center color", "eyeBallColor"],
  ] as const)("%s: ticking takes the base colour, clearing inherits the body", (label, field) => {
    const { last } = renderInspector({ ...defaultStyle, fg: gradient });
    const box = screen.getByRole("checkbox", { name: label });
    const swatch = colorInput(label) as HTMLInputElement;
    const note = () => swatch.parentElement?.querySelector("small")?.textContent;
    expect(swatch.disabled).toBe(true);
    expect(swatch.value).toBe("#aa0000");
    expect(note()).toBe("inherits body");

    fireEvent.click(box);
    expect(last()[field]).toBe("#aa0000");
    expect(swatch.disabled).toBe(false);
    expect(note()).toBe("#aa0000");

    change(swatch, "#00ff00");
    expect(note()).toBe("#00ff00");
    fireEvent.click(box);
    expect(last()[field]).toBeNull();
    expect(swatch.disabled).toBe(true);
    expect(swatch.value).toBe("#aa0000");
    expect(note()).toBe("inherits body");
  });

  it.each(["en", "es"] as const)("labels the levels with fixed texts (%s)", (lang) => {
    renderInspector(defaultStyle, lang);
    const select = screen.getByDisplayValue("M — 15%");
    expect(
      within(select)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["L — 7%", "M — 15%", "Q — 25%", "H — 30%"]);
  });
});

describe("DesignInspector logo", () => {
  it("sets a picked image with the new-logo size and keeps the chosen size for the next one", async () => {
    const user = userEvent.setup();
    const { last } = renderInspector(defaultStyle);
    const picker = screen.getByLabelText("Image");
    expect(picker).toHaveProperty("accept", "image/*");

    await user.upload(picker, pngFile([1, 2, 3]));
    await waitFor(() =>
      expect(last().logo).toEqual({
        dataUrl: "data:image/png;base64,AQID",
        sizeRatio: 0.2,
        padding: 1,
      }),
    );
    expect(screen.getByLabelText("Size 20%")).toHaveProperty("value", "20");
    expect(screen.getByLabelText("Padding 1")).toHaveProperty("value", "1");

    change(screen.getByLabelText("Size 20%"), "30");
    change(screen.getByLabelText("Padding 1"), "2");
    await user.upload(picker, pngFile([4, 5, 6]));
    await waitFor(() =>
      expect(last().logo).toEqual({
        dataUrl: "data:image/png;base64,BAUG",
        sizeRatio: 0.3,
        padding: 2,
      }),
    );
  });

  it.each([
    ["en", "Image", "Choose image…", "No image", "Image in use", "Remove logo"],
    ["es", "Imagen", "Elegir imagen…", "Sin imagen", "Imagen en uso", "Quitar logo"],
  ] as const)(
    "shows its own button and status in the interface's language (%s)",
    async (lang, label, choose, none, inUse, remove) => {
      const user = userEvent.setup();
      renderInspector({ ...defaultStyle, logo }, lang);
      const picker = screen.getByLabelText(label);
      const button = screen.getByRole("button", { name: choose });
      const status = () => button.parentElement?.querySelector("output")?.textContent;
      // A logo the inspector did not pick (a design opened from the library) has no file name.
      expect(status()).toBe(inUse);

      const clicks = vi.fn();
      picker.addEventListener("click", clicks);
      await user.click(button);
      expect(clicks).toHaveBeenCalledTimes(1);

      await user.upload(picker, pngFile([1, 2, 3], "mark.png"));
      await waitFor(() => expect(status()).toBe("mark.png"));
      await user.click(screen.getByRole("button", { name: remove }));
      expect(status()).toBe(none);
    },
  );

  it("can pick the same file again after removing its logo", async () => {
    const user = userEvent.setup();
    const { last } = renderInspector(defaultStyle);
    const file = pngFile([1, 2, 3]);
    await user.upload(screen.getByLabelText("Image"), file);
    await waitFor(() => expect(last().logo).not.toBeNull());
    await user.click(screen.getByRole("button", { name: "Remove logo" }));
    expect(last().logo).toBeNull();
    expect(screen.queryByLabelText(/^Size/)).toBeNull();

    await user.upload(screen.getByLabelText("Image"), file);
    await waitFor(() => expect(last().logo?.dataUrl).toBe("data:image/png;base64,AQID"));
  });

  it("leaves the style alone when the picker is cancelled or the file cannot be read", async () => {
    class FailingReader {
      onerror: (() => void) | null = null;
      readAsDataURL() {
        queueMicrotask(() => this.onerror?.());
      }
    }
    vi.stubGlobal("FileReader", FailingReader);
    const { changes } = renderInspector(defaultStyle);
    const picker = screen.getByLabelText("Image");
    fireEvent.change(picker, { target: { files: [] } });
    fireEvent.change(picker, { target: { files: [pngFile([1])] } });
    await act(() => new Promise((done) => setTimeout(done, 10)));
    expect(changes).toEqual([]);
    expect(screen.queryByRole("button", { name: "Remove logo" })).toBeNull();
  });

  it("applies only the latest pick, on top of edits made while it was being read", async () => {
    const readers: { file: File; finish: () => void }[] = [];
    class HeldReader {
      result: string | null = null;
      onload: (() => void) | null = null;
      readAsDataURL(file: File) {
        readers.push({
          file,
          finish: () => {
            this.result = "data:image/png;base64," + file.name;
            this.onload?.();
          },
        });
      }
    }
    vi.stubGlobal("FileReader", HeldReader);
    const { last } = renderInspector(defaultStyle);
    const picker = screen.getByLabelText("Image");
    fireEvent.change(picker, { target: { files: [pngFile([1], "first")] } });
    fireEvent.change(picker, { target: { files: [pngFile([2], "second")] } });
    change(screen.getByLabelText("Margin 4 modules"), "8");

    await act(async () => readers[1].finish());
    await act(async () => readers[0].finish());
    expect(last()).toEqual({
      ...defaultStyle,
      margin: 8,
      logo: { dataUrl: "data:image/png;base64,second", sizeRatio: 0.2, padding: 1 },
    });
  });
});

describe("DesignInspector band", () => {
  it("adds a band in the language of that moment and forgets it when cleared", () => {
    const { last } = renderInspector(defaultStyle);
    fireEvent.click(screen.getByRole("checkbox", { name: "Add bottom band" }));
    expect(last().frame).toEqual({ text: "SCAN ME", textColor: "#ffffff", bgColor: "#111111" });

    fireEvent.click(screen.getByRole("button", { name: "to-spanish" }));
    expect(screen.getByLabelText("Texto")).toHaveProperty("value", "SCAN ME");
    expect(last().frame?.text).toBe("SCAN ME");

    change(screen.getByLabelText("Texto"), "HOLA");
    fireEvent.click(screen.getByRole("checkbox", { name: "Añadir banda inferior" }));
    expect(last().frame).toBeNull();
    expect(screen.queryByLabelText("Texto")).toBeNull();
    fireEvent.click(screen.getByRole("checkbox", { name: "Añadir banda inferior" }));
    expect(last().frame).toEqual({ text: "ESCANÉAME", textColor: "#ffffff", bgColor: "#111111" });
  });
});

function change(element: HTMLElement, value: string) {
  fireEvent.change(element, { target: { value } });
}
