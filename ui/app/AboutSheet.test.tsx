// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost } from "../testing/fakeHost.ts";
import { AboutSheet } from "./AboutSheet.tsx";
import { LanguageProvider } from "./LanguageProvider.tsx";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  host?.remove();
});

let host: InstalledFakeHost | undefined;

function showAbout(onClose = vi.fn()) {
  render(
    <LanguageProvider>
      <AboutSheet open onClose={onClose} />
    </LanguageProvider>,
  );
  return onClose;
}

const sheet = () => screen.getByRole("dialog", { hidden: true }) as HTMLDialogElement;

describe("AboutSheet", () => {
  it.each([
    ["en", "Version 0.5.0", "Check for updates", "Close"],
    ["es", "Versión 0.5.0", "Buscar actualizaciones", "Cerrar"],
  ])("in %s shows the product, %s and its buttons", (lang, version, check, close) => {
    localStorage.setItem("vey.language", lang);
    showAbout();
    expect(sheet().querySelector("img.sheet-icon")?.getAttribute("src")).toBe("/vey.png");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Vey");
    expect(screen.getByText(version).className).toBe("sheet-sub");
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual([
      check,
      close,
    ]);
  });

  const found = {
    rid: 1,
    currentVersion: "0.5.0",
    version: "0.6.0",
    date: null,
    body: null,
    rawJson: {},
  };

  it.each([
    ["finds nothing", (answer: Answer) => answer.resolve(null)],
    ["finds a newer version", (answer: Answer) => answer.resolve(found)],
    ["fails", (answer: Answer) => answer.reject("the check failed")],
  ])("reads Checking… while a check runs, and when it %s returns to its label", async (_, end) => {
    const answers: Answer[] = [];
    host = installFakeHost({
      handlers: {
        "updater check": () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
      },
    });
    const user = userEvent.setup();
    showAbout();

    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    const button = screen.getByRole("button", { name: "Checking…" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(host.calls.map((call) => [call.service, call.operation])).toEqual([
      ["updater", "check"],
    ]);

    await act(async () => end(answers[0]));
    await waitFor(() => expect(button.textContent).toBe("Check for updates"));
    expect(button.disabled).toBe(false);
    expect(sheet().textContent).not.toContain("0.6.0");
  });

  it.each([
    ["its Close button", () => userEvent.click(screen.getByRole("button", { name: "Close" }))],
    ["Escape", () => userEvent.keyboard("{Escape}")],
  ])("closes through %s", async (_, press) => {
    const onClose = showAbout();
    await press();
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});

interface Answer {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}
