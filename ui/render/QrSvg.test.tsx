// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { createRef } from "react";
import { render } from "@testing-library/react";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import { QrSvg } from "./QrSvg.tsx";

const gradientStyle: Style = {
  ...defaultStyle,
  fg: { type: "gradient", kind: "linear", from: "#000000", to: "#4f46e5", angle: 45 },
};

describe("QrSvg in the page", () => {
  it("gives each drawing its own gradient and paints it with that one", () => {
    const matrix = encodeMatrix("https://example.com", "M");
    const { container } = render(
      <>
        <QrSvg matrix={matrix} style={gradientStyle} />
        <QrSvg matrix={matrix} style={gradientStyle} />
      </>,
    );
    const ids = [...container.querySelectorAll("linearGradient")].map((g) => g.id);
    expect(ids).toHaveLength(2);
    expect(new Set(ids).size).toBe(2);
    expect(ids).not.toContain("qr-fg-gradient");
    container.querySelectorAll("svg").forEach((svg, i) => {
      expect(svg.querySelector('[data-qr="body"]')?.getAttribute("fill")).toBe(`url(#${ids[i]})`);
      expect(svg.querySelector('[data-qr="eye-ball"]')?.getAttribute("fill")).toBe(
        `url(#${ids[i]})`,
      );
    });
  });

  it("attaches the ref to the root element and redraws on new props", () => {
    const ref = createRef<SVGSVGElement>();
    const { rerender } = render(
      <QrSvg ref={ref} matrix={encodeMatrix("a", "M")} style={defaultStyle} />,
    );
    expect(ref.current?.tagName).toBe("svg");
    expect(ref.current?.getAttribute("viewBox")).toBe("0 0 29 29");
    rerender(
      <QrSvg ref={ref} matrix={encodeMatrix("a", "M")} style={{ ...defaultStyle, margin: 0 }} />,
    );
    expect(ref.current?.getAttribute("viewBox")).toBe("0 0 21 21");
    expect(ref.current?.querySelectorAll("path")).toHaveLength(3);
  });
});
