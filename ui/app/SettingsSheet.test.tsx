// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "./LanguageProvider.tsx";
import { SettingsSheet } from "./SettingsSheet.tsx";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function showSettings(onClose = vi.fn()) {
  render(
    <LanguageProvider>
      <SettingsSheet open onClose={onClose} />
    </LanguageProvider>,
  );
  return onClose;
}

const sheet = () => screen.getByRole("dialog", { hidden: true }) as HTMLDialogElement;
const select = () => screen.getByRole("combobox") as HTMLSelectElement;

describe("SettingsSheet", () => {
  it.each([
    [null, "en"],
    ["es", "es"],
  ])(
    "with %s stored, the language select shows %s among the languages in order",
    (stored, lang) => {
      if (stored) localStorage.setItem("vey.language", stored);
      showSettings();
      expect(select().value).toBe(lang);
      expect([...select().options].map((option) => [option.value, option.text])).toEqual([
        ["es", "Español"],
        ["en", "English"],
      ]);
    },
  );

  it("switches the language at once and stays open", async () => {
    const user = userEvent.setup();
    const onClose = showSettings();
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Settings");
    expect(screen.getByText("Language")).toBeTruthy();

    await user.selectOptions(select(), "es");

    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Configuración");
    expect(screen.getByText("Idioma")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Listo" }).className).toBe("btn primary");
    expect(select().value).toBe("es");
    expect(localStorage.getItem("vey.language")).toBe("es");
    expect(document.documentElement.lang).toBe("es");
    expect(sheet().open).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["its Done button", () => userEvent.click(screen.getByRole("button", { name: "Done" }))],
    ["Escape", () => userEvent.keyboard("{Escape}")],
  ])("closes through %s", async (_, press) => {
    const onClose = showSettings();
    await press();
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});
