// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import type { DesignWarning } from "../qr-model/designWarnings.ts";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { Preview } from "./Preview.tsx";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const matrix = encodeMatrix("https://example.org", "M");

function renderPreview(
  props: { matrix: ModuleMatrix | null; warnings?: DesignWarning[]; blockers?: string[] },
  lang: "en" | "es" = "en",
) {
  localStorage.setItem("vey.language", lang);
  const svgRef = createRef<SVGSVGElement>();
  const view = render(
    <LanguageProvider>
      <Preview
        svgRef={svgRef}
        matrix={props.matrix}
        style={defaultStyle}
        warnings={props.warnings ?? []}
        blockers={props.blockers ?? []}
      />
    </LanguageProvider>,
  );
  const stage = view.container.querySelector(":scope > .stage");
  const notices = () =>
    [...(stage?.querySelectorAll(":scope > .notices > p") ?? [])].map((p) => [
      p.className,
      p.textContent,
    ]);
  return { stage, svgRef, notices };
}

describe("Preview", () => {
  it("draws the symbol into the artboard and hands its svg element to the ref", () => {
    const { stage, svgRef } = renderPreview({ matrix });
    const svg = stage?.querySelector(":scope > .artboard > svg");
    expect(svg).not.toBeNull();
    expect(svgRef.current).toBe(svg);
    const side = matrix.length + 2 * defaultStyle.margin;
    expect(svg?.getAttribute("viewBox")).toBe(`0 0 ${side} ${side}`);
    expect(svg?.hasAttribute("width")).toBe(false);
    expect(stage?.querySelector(".notices")).toBeNull();
  });

  it("shows the first blocker in place of the symbol and lists every blocker", () => {
    const { stage, svgRef, notices } = renderPreview({
      matrix: null,
      blockers: ["The URL is empty.", "Second reason."],
    });
    expect(stage?.querySelector(":scope > .artboard > p.empty")?.textContent).toBe(
      "The URL is empty.",
    );
    expect(stage?.querySelector("svg")).toBeNull();
    expect(svgRef.current).toBeNull();
    expect(notices()).toEqual([
      ["notice error", "The URL is empty."],
      ["notice error", "Second reason."],
    ]);
  });

  it.each([
    ["en", "Fill in the form to generate the code"],
    ["es", "Completa el formulario para generar el código"],
  ] as const)(
    "invites filling in the form when nothing blocks and nothing is drawn (%s)",
    (lang, text) => {
      const { stage } = renderPreview({ matrix: null }, lang);
      expect(stage?.querySelector(".artboard > p.empty")?.textContent).toBe(text);
      expect(stage?.querySelector(".notices")).toBeNull();
    },
  );

  it.each([
    [
      "en",
      [
        ["notice error", "Blocked."],
        [
          "notice warn",
          "The logo covers about 31% of the code. Above 25% it stops scanning reliably.",
        ],
        [
          "notice warn",
          "Not enough contrast between #777777 and the background (2.1:1, minimum 3:1).",
        ],
        [
          "notice warn",
          "The background is darker than the modules. Many readers cannot resolve inverted codes.",
        ],
      ],
    ],
    [
      "es",
      [
        ["notice error", "Blocked."],
        [
          "notice warn",
          "El logo tapa cerca del 31% del código. Por encima del 25% deja de escanear de forma fiable.",
        ],
        ["notice warn", "Contraste insuficiente entre #777777 y el fondo (2.1:1, mínimo 3:1)."],
        [
          "notice warn",
          "El fondo es más oscuro que los módulos. Muchos lectores no resuelven códigos invertidos.",
        ],
      ],
    ],
  ] as const)(
    "lists blockers, then the translated warnings in their order (%s)",
    (lang, expected) => {
      const { notices } = renderPreview(
        {
          matrix,
          blockers: ["Blocked."],
          warnings: [
            { id: "logo-coverage", params: { coverage: 31, max: 25 } },
            { id: "contrast", params: { color: "#777777", ratio: "2.1", min: 3 } },
            { id: "inverted" },
          ],
        },
        lang,
      );
      expect(notices()).toEqual(expected);
    },
  );
});
