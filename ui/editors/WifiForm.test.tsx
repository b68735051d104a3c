// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { emptyPayload } from "../qr-model/payload.ts";
import { renderOwnedForm } from "../testing/renderOwnedForm.tsx";

afterEach(cleanup);

describe("WifiForm", () => {
  it.each([
    ["en", "Encryption", ["WPA / WPA2 / WPA3", "WEP", "No password"]],
    ["es", "Cifrado", ["WPA / WPA2 / WPA3", "WEP", "Sin contraseña"]],
  ] as const)("offers the three encryptions in order (%s)", (lang, label, texts) => {
    renderOwnedForm(emptyPayload("wifi"), lang);
    const select = screen.getByLabelText<HTMLSelectElement>(label);
    expect(Array.from(select.options, (o) => [o.value, o.text])).toEqual([
      ["WPA", texts[0]],
      ["WEP", texts[1]],
      ["nopass", texts[2]],
    ]);
  });

  it("hides the password for an open network but keeps it for when the encryption comes back", async () => {
    const user = userEvent.setup();
    const { changes } = renderOwnedForm(emptyPayload("wifi"));
    await user.type(screen.getByLabelText("Password"), "s3cret");

    await user.selectOptions(screen.getByLabelText("Encryption"), "nopass");
    expect(screen.queryByLabelText("Password")).toBeNull();
    expect(changes.at(-1)).toEqual({
      kind: "wifi",
      ssid: "",
      password: "s3cret",
      encryption: "nopass",
      hidden: false,
    });

    await user.selectOptions(screen.getByLabelText("Encryption"), "WEP");
    expect(screen.getByLabelText<HTMLInputElement>("Password").value).toBe("s3cret");
    expect(changes.at(-1)).toMatchObject({ encryption: "WEP", password: "s3cret" });
  });

  it("shows the password as typed, not masked", () => {
    renderOwnedForm({ ...emptyPayload("wifi"), password: "visible" });
    expect(screen.getByDisplayValue("visible").getAttribute("type")).toBe("text");
  });

  it("stores the hidden checkbox as a boolean, box before the text", async () => {
    const user = userEvent.setup();
    const { changes } = renderOwnedForm({ ...emptyPayload("wifi"), ssid: "Lobby" });
    const box = screen.getByLabelText<HTMLInputElement>("Hidden network");
    expect(box.closest("label")!.firstChild).toBe(box);

    await user.click(screen.getByText("Hidden network"));
    expect(box.checked).toBe(true);
    await user.click(box);
    expect(changes.map((p) => p.kind === "wifi" && p.hidden)).toEqual([true, false]);
    expect(changes.at(-1)).toEqual({ ...emptyPayload("wifi"), ssid: "Lobby", hidden: false });
  });
});
