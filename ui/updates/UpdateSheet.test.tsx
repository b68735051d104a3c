// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type * as Language from "../app/LanguageProvider.tsx";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import type * as UpdaterStore from "./updaterStore.ts";
import type * as Sheet from "./UpdateSheet.tsx";

let store: typeof UpdaterStore;
let sheetModule: typeof Sheet;
// Loaded afresh with the store, so that the sheet and the provider share one language context.
let language: typeof Language;
let host: InstalledFakeHost | undefined;

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  store = await import("./updaterStore.ts");
  sheetModule = await import("./UpdateSheet.tsx");
  language = await import("../app/LanguageProvider.tsx");
});
afterEach(() => {
  cleanup();
  host?.remove();
});

const pending = (notes: string) => ({
  version: "0.6.0",
  notes,
  handle: {
    rid: 2,
    currentVersion: "0.5.0",
    version: "0.6.0",
    date: null,
    body: notes,
    rawJson: {},
  },
});

function showSheet(lang = "en", onClose = vi.fn()) {
  localStorage.setItem("vey.language", lang);
  const { UpdateSheet } = sheetModule;
  const { LanguageProvider } = language;
  render(
    <LanguageProvider>
      <UpdateSheet open onClose={onClose} />
    </LanguageProvider>,
  );
  return onClose;
}

const dialog = () => screen.getByRole("dialog", { hidden: true }) as HTMLDialogElement;
const buttons = () => screen.getAllByRole("button", { hidden: true }) as HTMLButtonElement[];

describe("UpdateSheet", () => {
  it("draws nothing while no update is pending", () => {
    showSheet();
    expect(screen.queryByRole("dialog", { hidden: true })).toBeNull();
  });

  it.each([
    [
      "en",
      "Vey 0.6.0 available",
      "It will download, install and restart the app.",
      ["Update and restart", "Not now"],
    ],
    [
      "es",
      "Vey 0.6.0 disponible",
      "Se descargará, se instalará y la app se reiniciará.",
      ["Actualizar y reiniciar", "Ahora no"],
    ],
  ])("in %s shows the icon, title, warning and both choices", (lang, title, warning, labels) => {
    store.setUpdateState({ pending: pending("Fixes"), checked: true });
    showSheet(lang);
    const icon = dialog().querySelector("img.sheet-icon") as HTMLImageElement;
    expect([icon.getAttribute("src"), icon.getAttribute("alt"), icon.width, icon.height]).toEqual([
      "/vey.png",
      "",
      72,
      72,
    ]);
    expect(screen.getByRole("heading", { level: 2, hidden: true }).className).toBe("sheet-title");
    expect(screen.getByRole("heading", { level: 2, hidden: true }).textContent).toBe(title);
    const foot = screen.getByText(warning);
    expect([foot.className, foot.style.marginTop]).toEqual(["sheet-foot", "14px"]);
    expect(buttons().map((button) => [button.textContent, button.className])).toEqual([
      [labels[0], "btn primary"],
      [labels[1], "btn"],
    ]);
    expect(buttons()[0].parentElement?.className).toBe("sheet-choices");
  });

  it("keeps the notes' line breaks as plain text", () => {
    const notes = "Faster export\n<b>not bold</b>\n\n- fixes";
    store.setUpdateState({ pending: pending(notes), checked: true });
    showSheet();
    const paragraph = dialog().querySelector(".update-notes") as HTMLElement;
    expect(paragraph.textContent).toBe(notes);
    expect(paragraph.querySelector("b")).toBeNull();
    expect(dialog().querySelector(".sheet-sub")).toBeNull();
  });

  it("says there are no notes when they are empty", () => {
    store.setUpdateState({ pending: pending(""), checked: true });
    showSheet();
    expect(screen.getByText("No notes for this version.").className).toBe("sheet-sub");
    expect(dialog().querySelector(".update-notes")).toBeNull();
  });

  it.each([
    [0, "Downloading… 0%"],
    [67, "Downloading… 67%"],
    [null, "Downloading…"],
    [undefined, "Downloading…"],
  ])("while installing with progress %s reads %s, both buttons disabled", (progress, text) => {
    store.setUpdateState({ pending: pending(""), checked: true, installing: true, progress });
    showSheet();
    expect(screen.getAllByText(text).map((node) => node.className)).toEqual(["sheet-sub"]);
    expect(buttons().map((button) => [button.textContent, button.disabled])).toEqual([
      ["Installing…", true],
      ["Not now", true],
    ]);
  });

  it.each([
    [
      "download",
      "The update could not be downloaded. Try again later; the app works exactly as before.",
    ],
    ["install", "The update installed, but the app could not restart. Close it and open it again."],
  ] as const)("after a failed %s shows why, with both buttons enabled", (error, text) => {
    store.setUpdateState({ pending: pending(""), checked: true, error });
    showSheet();
    expect(screen.getByText(text).className).toBe("update-error");
    expect(buttons().every((button) => !button.disabled)).toBe(true);
  });

  it.each([
    ["Escape", true],
    ["Escape", false],
    ["Not now", true],
    ["Not now", false],
  ])(
    "%s while installing is %s closes the sheet only when not installing",
    async (how, installing) => {
      store.setUpdateState({ pending: pending(""), checked: true, installing, progress: 0 });
      const onClose = showSheet();
      const user = userEvent.setup({ pointerEventsCheck: 0 });
      if (how === "Escape") {
        dialog().focus();
        await user.keyboard("{Escape}");
      } else {
        await user.click(buttons()[1]);
      }
      await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
      expect(onClose).toHaveBeenCalledTimes(installing ? 0 : 1);
      expect(dialog().open).toBe(installing || how === "Not now");
    },
  );

  it("installs on Update and restart and shows the download failure, ready to retry", async () => {
    host = installFakeHost({
      script: {
        downloadEvents: [{ event: "Started", data: { contentLength: 10 } }],
        downloadError: "the update signature does not match the package",
      },
    });
    store.setUpdateState({ pending: pending(""), checked: true });
    showSheet();
    await act(() => userEvent.click(buttons()[0]));
    expect(screen.getByText(/could not be downloaded/).className).toBe("update-error");
    expect(buttons().map((button) => button.disabled)).toEqual([false, false]);
    expect(host.calls.map((call) => call.operation)).toEqual(["download-and-install"]);
  });
});
