// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import { defaultStyle } from "../qr-model/style.ts";
import { ContentForm } from "./ContentForm.tsx";
import { renderInLanguage, renderOwnedForm } from "../testing/renderOwnedForm.tsx";

afterEach(cleanup);

describe("GeoForm", () => {
  it.each([
    ["Latitude", "40.4168", { lat: 40.4168, lng: 2 }],
    ["Longitude", "-3.7038", { lat: 1.5, lng: -3.7038 }],
    ["Latitude", "1e-7", { lat: 1e-7, lng: 2 }],
    ["Latitude", "", { lat: 0, lng: 2 }],
    ["Longitude", "", { lat: 1.5, lng: 0 }],
    ["Latitude", "-", { lat: 0, lng: 2 }],
  ] as const)("stores %s typed as %j as a number", (label, text, expected) => {
    const { changes } = renderOwnedForm({ kind: "geo", lat: 1.5, lng: 2 });
    fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
    expect(changes).toEqual([{ kind: "geo", ...expected }]);
  });

  it("keeps a cleared field empty while it is edited, and shows the stored 0 once it is left", () => {
    const { changes } = renderOwnedForm({ kind: "geo", lat: 12, lng: 3 });
    const lat = screen.getByLabelText<HTMLInputElement>("Latitude");
    fireEvent.focus(lat);
    fireEvent.change(lat, { target: { value: "" } });
    expect(lat.value).toBe("");
    expect(changes).toEqual([{ kind: "geo", lat: 0, lng: 3 }]);
    fireEvent.blur(lat);
    expect(lat.value).toBe("0");
  });

  it("shows coordinates set from outside in place of what is being typed", () => {
    const form = (lat: number, lng: number) => (
      <ContentForm
        payload={{ kind: "geo", lat, lng }}
        onChange={() => {}}
        style={defaultStyle}
        onStyleChange={() => {}}
      />
    );
    const { rerender } = renderInLanguage("en", form(0, 0));
    const lng = screen.getByLabelText<HTMLInputElement>("Longitude");
    fireEvent.focus(lng);
    fireEvent.change(lng, { target: { value: "" } });
    expect(lng.value).toBe("");
    // An item opened from the library, with the field still focused.
    rerender(<LanguageProvider>{form(40.4168, -3.7038)}</LanguageProvider>);
    expect(lng.value).toBe("-3.7038");
    expect(screen.getByLabelText<HTMLInputElement>("Latitude").value).toBe("40.4168");
  });
});
