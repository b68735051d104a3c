// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { gearIcon, infoIcon, kindIcons, libraryIcon } from "./icons.tsx";

afterEach(cleanup);

const icons = [
  ["gearIcon", gearIcon],
  ["infoIcon", infoIcon],
  ["libraryIcon", libraryIcon],
  ...Object.entries(kindIcons).map(([kind, icon]) => [`kindIcons.${kind}`, icon] as const),
] as const;

describe("icons", () => {
  it.each(icons)("%s is a 16 × 16 stroke drawing in its holder's colour", (_, icon) => {
    const { container } = render(<span>{icon}</span>);
    const svg = container.querySelector("svg");
    expect(svg?.getAttribute("viewBox")).toBe("0 0 16 16");
    expect([svg?.getAttribute("width"), svg?.getAttribute("height")]).toEqual(["16", "16"]);
    expect(svg?.getAttribute("stroke")).toBe("currentColor");
    const shapes = [...(svg?.children ?? [])];
    expect(shapes.length).toBeGreaterThan(0);
    // No shape may bring a colour of its own, or the icon would not follow a selected row.
    for (const shape of shapes) {
      for (const paint of ["fill", "stroke"]) {
        expect([null, "none", "currentColor"]).toContain(shape.getAttribute(paint));
      }
    }
  });
});
