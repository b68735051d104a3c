// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider, useLanguage } from "./LanguageProvider.tsx";
import { LanguageSheet } from "./LanguageSheet.tsx";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

/** The sheet placed as the window places it: open until a language has been chosen. */
function FirstRun() {
  const { chosen, lang } = useLanguage();
  return (
    <>
      <output>{lang}</output>
      <LanguageSheet open={!chosen} />
    </>
  );
}

function start() {
  return render(
    <LanguageProvider>
      <FirstRun />
    </LanguageProvider>,
  );
}

const sheet = () => screen.getByRole("dialog", { hidden: true }) as HTMLDialogElement;

describe("LanguageSheet", () => {
  it("asks for a language on a first run, with the bilingual texts and the choices in order", () => {
    start();
    expect(sheet().open).toBe(true);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Vey");
    expect(screen.getByText("Language · Idioma").className).toBe("sheet-sub");
    expect(
      screen.getByText(
        "You can change this later in Settings · Puedes cambiarlo después en Configuración",
      ).className,
    ).toBe("sheet-foot");
    const choices = screen.getAllByRole("button");
    expect(choices.map((button) => [button.textContent, button.className])).toEqual([
      ["Español", "btn choice"],
      ["English", "btn choice"],
    ]);
    const icon = sheet().querySelector("img.sheet-icon");
    expect(icon?.getAttribute("src")).toBe("/vey.png");
    expect(icon?.getAttribute("alt")).toBe("");
    expect([icon?.getAttribute("width"), icon?.getAttribute("height")]).toEqual(["72", "72"]);
  });

  it("stays open when Escape is pressed", async () => {
    const user = userEvent.setup();
    start();
    await user.keyboard("{Escape}");
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(sheet().open).toBe(true);
  });

  it.each([
    ["Español", "es"],
    ["English", "en"],
  ])("closes for good on choosing %s, which the next start remembers", async (label, code) => {
    const user = userEvent.setup();
    const first = start();
    await user.click(screen.getByRole("button", { name: label }));

    expect(sheet().open).toBe(false);
    expect(localStorage.getItem("vey.language")).toBe(code);
    expect(document.documentElement.lang).toBe(code);

    first.unmount();
    start();
    expect(sheet().open).toBe(false);
    expect(screen.getByRole("status").textContent).toBe(code);
  });

  it("is not shown when a language is already stored", async () => {
    localStorage.setItem("vey.language", "es");
    start();
    await waitFor(() => expect(document.documentElement.lang).toBe("es"));
    expect(sheet().open).toBe(false);
  });
});
