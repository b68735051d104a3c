// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { renderOwnedForm } from "../testing/renderOwnedForm.tsx";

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

  it("shows 0 once a cleared input has stored it", () => {
    renderOwnedForm({ kind: "geo", lat: 12, lng: 3 });
    const lat = screen.getByLabelText<HTMLInputElement>("Latitude");
    fireEvent.change(lat, { target: { value: "" } });
    expect(lat.value).toBe("0");
  });
});
