// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { exportPng, exportSvg } from "../render/exportFile.ts";
import { setUpdateState } from "../updates/updaterStore.ts";
import type { PendingUpdate } from "../updates/updaterStore.ts";
import { LanguageProvider, useLanguage } from "./LanguageProvider.tsx";
import { Toolbar } from "./Toolbar.tsx";
import type { ToolbarProps } from "./Toolbar.tsx";

vi.mock("../render/exportFile.ts", () => ({ exportSvg: vi.fn(), exportPng: vi.fn() }));

const svgExport = vi.mocked(exportSvg);
const pngExport = vi.mocked(exportPng);

function SpanishButton() {
  const { setLang } = useLanguage();
  return <button onClick={() => setLang("es")}>es</button>;
}

function renderToolbar(props: Partial<ToolbarProps> = {}) {
  const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
  const svgRef = createRef<SVGSVGElement | null>();
  svgRef.current = svg;
  const callbacks = {
    onToggleLibrary: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenAbout: vi.fn(),
    onOpenUpdate: vi.fn(),
    onOpenBulk: vi.fn(),
  };
  render(
    <LanguageProvider>
      <Toolbar
        title="URL"
        svgRef={svgRef}
        enabled
        fileName="vey-url"
        libraryOpen={false}
        {...callbacks}
        {...props}
      />
      <SpanishButton />
    </LanguageProvider>,
  );
  return { svg, ...callbacks };
}

// Lets the export's promise chain settle inside React's act.
const settle = () => act(async () => {});
const status = () => document.querySelector(".toolbar-status")?.textContent ?? null;
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(() => {
  localStorage.setItem("vey.language", "en");
  svgExport.mockReset();
  pngExport.mockReset();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  setUpdateState({ checked: false, pending: null });
});

describe("Toolbar exports", () => {
  it("exports the preview's element under the base name with the chosen PNG width", async () => {
    svgExport.mockResolvedValue(true);
    pngExport.mockResolvedValue(true);
    const { svg } = renderToolbar();
    press("SVG");
    await settle();
    expect(svgExport).toHaveBeenCalledWith(svg, "vey-url");
    fireEvent.change(screen.getByTitle("PNG resolution"), { target: { value: "4096" } });
    press("PNG");
    press("PNG");
    await settle();
    expect(pngExport.mock.calls).toEqual([
      [svg, 4096, "vey-url"],
      [svg, 4096, "vey-url"],
    ]);
  });

  it("offers the four widths and starts at 1024", () => {
    renderToolbar();
    const select = screen.getByTitle<HTMLSelectElement>("PNG resolution");
    expect(select.value).toBe("1024");
    expect([...select.options].map((option) => [option.value, option.text])).toEqual([
      ["512", "512 px"],
      ["1024", "1024 px"],
      ["2048", "2048 px"],
      ["4096", "4096 px"],
    ]);
  });

  it("disables both exports, but not the width, while there is nothing to draw", () => {
    renderToolbar({ enabled: false });
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "SVG" }).disabled).toBe(true);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "PNG" }).disabled).toBe(true);
    expect(screen.getByTitle<HTMLSelectElement>("PNG resolution").disabled).toBe(false);
  });

  it.each<[string, () => Promise<boolean>, string | null]>([
    ["a written SVG", () => Promise.resolve(true), "SVG saved"],
    ["a cancelled dialog", () => Promise.resolve(false), null],
    [
      "a rasteriser error",
      () => Promise.reject(new Error("No se pudo rasterizar el SVG")),
      "No se pudo rasterizar el SVG",
    ],
    [
      "a host error text",
      () => Promise.reject("failed to open file at path: /x"),
      "Could not save",
    ],
  ])("shows the status of %s", async (_, outcome, text) => {
    svgExport.mockImplementation(outcome);
    renderToolbar();
    press("SVG");
    await settle();
    expect(status()).toBe(text);
  });
});

describe("Toolbar status", () => {
  beforeEach(() => vi.useFakeTimers());

  it("keeps the first timer when the same text is set again", async () => {
    svgExport.mockResolvedValue(true);
    renderToolbar();
    press("SVG");
    await settle();
    act(() => vi.advanceTimersByTime(2000));
    press("SVG");
    await settle();
    expect(screen.getAllByText("SVG saved")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(599));
    expect(status()).toBe("SVG saved");
    act(() => vi.advanceTimersByTime(1));
    expect(status()).toBeNull();
  });

  it("restarts the timer for a different text", async () => {
    svgExport.mockResolvedValue(true);
    pngExport.mockResolvedValue(true);
    renderToolbar();
    press("SVG");
    await settle();
    act(() => vi.advanceTimersByTime(2000));
    press("PNG");
    await settle();
    act(() => vi.advanceTimersByTime(2599));
    expect(status()).toBe("PNG saved");
    act(() => vi.advanceTimersByTime(1));
    expect(status()).toBeNull();
  });

  it("keeps a status in the language it was set in", async () => {
    let finish: (written: boolean) => void = () => {};
    svgExport.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    renderToolbar();
    press("SVG");
    press("es");
    await act(async () => finish(true));
    expect(status()).toBe("SVG saved");
    expect(screen.getByRole("button", { name: "Configuración" })).toBeTruthy();
  });
});

describe("Toolbar buttons", () => {
  it.each<[string, keyof ReturnType<typeof renderToolbar>]>([
    ["Library", "onToggleLibrary"],
    ["Settings", "onOpenSettings"],
    ["About", "onOpenAbout"],
    ["CSV", "onOpenBulk"],
  ])("pressing %s calls its callback", (label, callback) => {
    const handlers = renderToolbar();
    press(label);
    expect(handlers[callback]).toHaveBeenCalledTimes(1);
  });

  it.each([true, false])(
    "shows the library toggle pressed exactly while the column shows (%s)",
    (open) => {
      renderToolbar({ libraryOpen: open });
      const toggle = screen.getByRole("button", { pressed: open });
      expect(toggle.getAttribute("aria-label")).toBe("Library");
      expect(toggle.className).toBe(open ? "icon-btn on" : "icon-btn");
    },
  );

  it("shows the update button only while an update is available", () => {
    const { onOpenUpdate } = renderToolbar();
    expect(screen.queryByRole("button", { name: /^Update/ })).toBeNull();
    const pending = { version: "0.6.0", notes: "", handle: {} } as PendingUpdate;
    act(() => setUpdateState({ checked: true, pending }));
    press("Update 0.6.0");
    expect(onOpenUpdate).toHaveBeenCalledTimes(1);
  });

  it("marks the toolbar as the window's drag region", () => {
    renderToolbar();
    expect(document.querySelector("header.toolbar")?.hasAttribute("data-drag-region")).toBe(true);
  });
});
