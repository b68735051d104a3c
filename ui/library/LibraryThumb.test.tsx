// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { kindIcons } from "../app/icons.tsx";
import { emptyPayload } from "../qr-model/payload.ts";
import type { PayloadKind } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { makeItem } from "../testing/libraryFixtures.ts";
import { LibraryThumb } from "./LibraryThumb.tsx";

afterEach(cleanup);

const gradient: Style = {
  ...defaultStyle,
  fg: { type: "gradient", kind: "linear", from: "#ff0000", to: "#0000ff", angle: 45 },
};

function iconMarkup(kind: PayloadKind): string {
  const { container } = render(<>{kindIcons[kind]}</>);
  const markup = container.innerHTML;
  cleanup();
  return markup;
}

describe("LibraryThumb", () => {
  it("draws the item's code 22 pixels wide, each drawing with its own gradient", () => {
    const first = makeItem({ style: gradient });
    const second = makeItem({
      style: { ...gradient, fg: { ...gradient.fg, from: "#00ff00" } as Style["fg"] },
    });
    const { container } = render(
      <>
        <LibraryThumb item={first} />
        <LibraryThumb item={second} />
      </>,
    );
    const thumbs = [...container.querySelectorAll("i.library-thumb")];
    expect(thumbs).toHaveLength(2);
    const ids = thumbs.map((thumb) => {
      const svg = thumb.querySelector("svg")!;
      expect(svg.getAttribute("width")).toBe("22");
      const id = svg.querySelector("linearGradient")!.id;
      expect(svg.querySelector('[data-qr="body"]')!.getAttribute("fill")).toBe(`url(#${id})`);
      return id;
    });
    expect(new Set(ids).size).toBe(2);
    expect(thumbs[1].querySelector("stop")!.getAttribute("stop-color")).toBe("#00ff00");
  });

  it("shows the kind's icon when the item cannot be encoded", () => {
    const icon = iconMarkup("wifi");
    const item = makeItem({ kind: "wifi", payload: { ...emptyPayload("text"), text: "" } });
    const { container } = render(<LibraryThumb item={item} />);
    expect(container.querySelector("i.library-thumb")!.innerHTML).toBe(icon);
  });

  it("leaves the box empty for a kind without an icon", () => {
    const item = makeItem({
      kind: "fax" as PayloadKind,
      payload: { ...emptyPayload("text"), text: "" },
    });
    const { container } = render(<LibraryThumb item={item} />);
    expect(container.querySelector("i.library-thumb")!.innerHTML).toBe("");
  });

  it("falls back to the icon when a stored style cannot be drawn", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const icon = iconMarkup("url");
    const item = makeItem({ style: { ecc: "M" } as Style });
    const { container } = render(<LibraryThumb item={item} />);
    expect(container.querySelector("i.library-thumb")!.innerHTML).toBe(icon);
    vi.restoreAllMocks();
  });
});
