// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Field } from "./Field.tsx";

afterEach(cleanup);

describe("Field", () => {
  it("wraps its control in a label of class field, text first, so a click on the text focuses it", async () => {
    render(
      <Field label="Latitude">
        <input type="number" />
      </Field>,
    );
    const text = screen.getByText("Latitude");
    const label = text.parentElement!;
    expect(label.tagName).toBe("LABEL");
    expect(label.className).toBe("field");
    expect(label.firstElementChild).toBe(text);
    expect(text.tagName).toBe("SPAN");

    await userEvent.click(text);
    expect(document.activeElement).toBe(label.querySelector("input"));
  });

  it("holds a few elements after the label text", () => {
    render(
      <Field label="Angle">
        <input type="range" />
        <small>45</small>
      </Field>,
    );
    const label = screen.getByText("Angle").parentElement!;
    expect(Array.from(label.children, (el) => el.tagName)).toEqual(["SPAN", "INPUT", "SMALL"]);
  });

  it("shows an empty label text when the message is missing", () => {
    const { container } = render(
      <Field label={undefined}>
        <input type="text" />
      </Field>,
    );
    expect(container.querySelector("label.field > span")!.textContent).toBe("");
  });
});
