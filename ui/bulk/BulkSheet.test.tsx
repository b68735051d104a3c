// @vitest-environment jsdom
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost } from "../testing/fakeHost.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { BulkSheet } from "./BulkSheet.tsx";
import { csvTemplate } from "./csvTemplate.ts";

// The machine as the sheet sees it: its files by path, and in the fake host's script what each
// dialog answers next.
let files: Map<string, Uint8Array>;
let host: InstalledFakeHost;
let closes: number;

const encode = (text: string) => new TextEncoder().encode(text);
const decode = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

beforeEach(() => {
  localStorage.setItem("vey.language", "en");
  closes = 0;
  host = installFakeHost({
    script: {
      savePath: "/home/ana/vey-url.csv",
      openPath: "/home/ana/codes.csv",
      folderPath: "/home/ana/out",
    },
  });
  files = host.files;
});
afterEach(() => {
  cleanup();
  host.remove();
  localStorage.clear();
});

/** The window's side: it holds the open flag and reopens the sheet on demand. */
function Owner({ style }: { style: Style }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>reopen</button>
      <BulkSheet
        open={open}
        style={style}
        onClose={() => {
          closes++;
          setOpen(false);
        }}
      />
    </>
  );
}

function showSheet(style: Style = defaultStyle) {
  render(
    <LanguageProvider>
      <Owner style={style} />
    </LanguageProvider>,
  );
}

const dialog = () => document.querySelector("dialog")!;
const button = (name: string | RegExp) =>
  within(dialog()).getByRole<HTMLButtonElement>("button", { name });
const press = (name: string | RegExp) => fireEvent.click(button(name));
const kindSelect = () => within(dialog()).getByLabelText<HTMLSelectElement>("Content type");
const formatSelect = () => within(dialog()).getByLabelText<HTMLSelectElement>("Format");
const reports = () =>
  [...dialog().querySelectorAll(".bulk-report")].map((node) => node.textContent);
const listed = () =>
  [...dialog().querySelectorAll(".bulk-errors li")].map((node) => node.textContent);
const note = () => dialog().querySelector(".bulk-note")?.textContent ?? null;
/** Lets pending host answers and the renders they cause run out. */
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
const writes = () => host.calls.filter((call) => call.operation === "write");

async function importText(text: string, path = "/home/ana/codes.csv") {
  files.set(path, encode(text));
  host.script.openPath = path;
  press("Choose file…");
  await waitFor(() => expect(reports()).not.toEqual([]));
}

const urlRows = (urls: string[]) =>
  ["name,url", ...urls.map((url, i) => `code-${i + 1},${url}`)].join("\r\n");

describe("BulkSheet", () => {
  it("shows its controls in order, starting on URL and PNG 1024 px with export disabled", () => {
    showSheet();
    expect(dialog().className).toBe("sheet wide");
    expect(dialog().querySelector(".sheet-title")!.textContent).toBe("Import a CSV");
    expect([...kindSelect().options].map((option) => [option.value, option.text])).toEqual([
      ["url", "URL"],
      ["text", "Text"],
      ["wifi", "Wi-Fi"],
      ["vcard", "Contact"],
    ]);
    expect([...formatSelect().options].map((option) => option.text)).toEqual([
      "SVG",
      "PNG 512 px",
      "PNG 1024 px",
      "PNG 2048 px",
      "PNG 4096 px",
    ]);
    expect(formatSelect().value).toBe("png-1024");
    expect(button("Export 0").disabled).toBe(true);
    expect(button("Export 0").className).toBe("btn primary");
    expect([...dialog().querySelectorAll(".bulk-hint")].map((node) => node.textContent)).toEqual([
      "The template carries the header and two example rows. Fill it in your spreadsheet, save it as CSV and come back here.",
      "Every code comes out with the design you have set right now.",
    ]);
  });

  it("saves the Wi-Fi template as vey-wifi.csv and imports it back as two valid rows", async () => {
    showSheet();
    fireEvent.change(kindSelect(), { target: { value: "wifi" } });
    host.script.savePath = "/home/ana/vey-wifi.csv";
    press("Download template");
    await waitFor(() => expect(note()).toBe("Template saved"));
    const save = host.calls.find((call) => call.operation === "save")!;
    expect(save.body).toEqual({
      options: { defaultPath: "vey-wifi.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
    expect(decode(files.get("/home/ana/vey-wifi.csv")!)).toBe(csvTemplate("wifi"));

    host.script.openPath = "/home/ana/vey-wifi.csv";
    press("Choose file…");
    await waitFor(() => expect(reports()).toEqual(["2 rows ready to export."]));
    expect(host.calls.find((call) => call.operation === "open")!.body).toEqual({
      options: { filters: [{ name: "CSV", extensions: ["csv", "txt"] }] },
    });
    expect(note()).toBeNull();
  });

  it.each([
    ["a cancelled save dialog", () => null, null, 0],
    ["a failing save dialog", () => Promise.reject("dialog failed"), "Could not save", 0],
    ["a failing write", () => "/ro/vey-url.csv", "Could not save", 1],
  ])("after %s notes %j", async (_, save, expected, writeCount) => {
    if (writeCount > 0) host.handle("fs write", () => Promise.reject("failed to open file"));
    host.handle("dialog save", save);
    showSheet();
    press("Download template");
    await settle();
    expect(note()).toBe(expected);
    expect(writes()).toHaveLength(writeCount);
  });

  it("reports skipped rows with their first error and exports only the valid ones", async () => {
    showSheet();
    await importText(
      urlRows([
        "https://a.example/1",
        "",
        "https://a.example/3",
        "a.example/with space",
        "https://a.example/5",
        "https://a.example/6",
        "",
        "https://a.example/8",
        "https://a.example/9",
        "https://a.example/10",
      ]),
    );
    expect(reports()).toEqual([
      "7 rows ready to export.3 rows stay out because of these errors:" +
        "Row 3: The URL is empty.Row 5: The URL contains spaces.Row 8: The URL is empty.",
    ]);
    expect(dialog().querySelector(".bulk-report .muted")!.textContent).toBe(
      "3 rows stay out because of these errors:",
    );

    fireEvent.change(formatSelect(), { target: { value: "svg" } });
    press("Export 7");
    await waitFor(() => expect(reports()[1]).toBe("7 codes saved to the folder."));
    expect(host.calls.filter((call) => call.operation === "open").map((call) => call.body)).toEqual(
      [
        { options: { filters: [{ name: "CSV", extensions: ["csv", "txt"] }] } },
        { options: { directory: true } },
      ],
    );
    expect([...files.keys()].filter((path) => path.startsWith("/home/ana/out/"))).toEqual(
      ["code-1", "code-3", "code-5", "code-6", "code-8", "code-9", "code-10"].map(
        (name) => `/home/ana/out/${name}.svg`,
      ),
    );
    expect(reports()[0]).toMatch(/^7 rows ready to export\./);
    expect(button("Export 7").disabled).toBe(false);
  });

  it("exports the ready rows again to another folder, dropping the earlier result meanwhile", async () => {
    showSheet();
    fireEvent.change(formatSelect(), { target: { value: "svg" } });
    await importText(urlRows(["https://a.example/1", "https://a.example/2"]));
    press("Export 2");
    await waitFor(() => expect(reports()[1]).toBe("2 codes saved to the folder."));

    const release: (() => void)[] = [];
    host.handle(
      "fs write",
      () => new Promise<null>((resolve) => release.push(() => resolve(null))),
    );
    host.script.folderPath = "/home/ana/other";
    press("Export 2");
    await waitFor(() => expect(release).toHaveLength(1));
    expect(reports()).toEqual(["2 rows ready to export.", "Exporting 0 of 2…"]);
    release[0]();
    await waitFor(() => expect(reports()[1]).toBe("Exporting 1 of 2…"));
    release[1]();
    await waitFor(() => expect(reports()[1]).toBe("2 codes saved to the folder."));
    expect(writes().map((call) => decodeURIComponent(call.headers!.path))).toEqual([
      "/home/ana/out/code-1.svg",
      "/home/ana/out/code-2.svg",
      "/home/ana/other/code-1.svg",
      "/home/ana/other/code-2.svg",
    ]);
  });

  it("lists six skipped rows and then how many more", async () => {
    showSheet();
    await importText(urlRows(["https://a.example", ...Array<string>(9).fill("")]));
    expect(listed()).toEqual([
      ...[3, 4, 5, 6, 7, 8].map((line) => `Row ${line}: The URL is empty.`),
      "…and 3 more.",
    ]);
  });

  it.each([
    [
      "a file without the column",
      "name,link\nx,https://a.example",
      "url",
      "The file is missing columns: url. Download the template and compare the header.",
    ],
    [
      "an empty file",
      "",
      "url",
      "The file is missing columns: url. Download the template and compare the header.",
    ],
    [
      "a contact file without any name column",
      "name,email\nx,a@b.example",
      "vcard",
      "The file is missing columns: first_name. Download the template and compare the header.",
    ],
    ["a header without rows", "name,url\r\n\r\n", "url", "The file has no rows with data."],
  ])("shows an error line for %s and keeps export disabled", async (_, text, kind, line) => {
    showSheet();
    fireEvent.change(kindSelect(), { target: { value: kind } });
    await importText(text);
    const report = dialog().querySelector(".bulk-report")!;
    expect(report.className).toBe("error-line bulk-report");
    expect(report.textContent).toBe(line);
    expect(button("Export 0").disabled).toBe(true);
  });

  it.each([
    ["a cancelled file dialog", () => null, null],
    ["a file that cannot be read", () => "/home/ana/gone.csv", "The file could not be read."],
    ["a failing file dialog", () => Promise.reject("dialog failed"), "The file could not be read."],
  ])("keeps the earlier import after %s", async (_, openFile, expected) => {
    showSheet();
    await importText(urlRows(["https://a.example"]));
    host.handle("dialog open", openFile);
    press("Choose file…");
    await settle();
    expect(note()).toBe(expected);
    expect(reports()).toEqual(["1 rows ready to export."]);
  });

  it("reads the file's bytes as UTF-8, with U+FFFD for a letter of a single-byte code page", async () => {
    showSheet();
    fireEvent.change(kindSelect(), { target: { value: "text" } });
    fireEvent.change(formatSelect(), { target: { value: "svg" } });
    files.set(
      "/home/ana/latin1.csv",
      new Uint8Array([...encode("name,text\nA"), 0xf1, 0x6f, 0x2c, 0x78]),
    );
    host.script.openPath = "/home/ana/latin1.csv";
    press("Choose file…");
    await waitFor(() => expect(reports()).toEqual(["1 rows ready to export."]));
    press("Export 1");
    await waitFor(() => expect(writes()).toHaveLength(1));
    expect(decodeURIComponent(writes()[0].headers!.path)).toBe("/home/ana/out/A\uFFFDo.svg");
  });

  it("forgets the import, the note and the result when the kind changes", async () => {
    showSheet();
    await importText(urlRows(["https://a.example"]));
    host.handle("dialog open", () => Promise.reject("dialog failed"));
    press("Export 1");
    await waitFor(() => expect(note()).toBe("Could not save"));
    expect(reports()).toEqual(["1 rows ready to export."]);

    fireEvent.change(kindSelect(), { target: { value: "text" } });
    expect(reports()).toEqual([]);
    expect(note()).toBeNull();
    expect(button("Export 0").disabled).toBe(true);
  });

  it("lists the first six failed rows with their reasons and nothing after them", async () => {
    const tooLong = "https://a.example/" + "x".repeat(3000);
    host.handle("fs write", (call, scripted) => {
      if (call.headers!.path.includes("code-1")) throw "failed to open file";
      return scripted();
    });
    showSheet({ ...defaultStyle, ecc: "H" });
    await importText(
      urlRows(["https://a.example/1", ...Array<string>(7).fill(tooLong), "b.example"]),
    );
    fireEvent.change(formatSelect(), { target: { value: "svg" } });
    press("Export 9");
    await waitFor(() => expect(reports()[1]).toMatch(/^1 codes saved to the folder\./));
    expect(listed()).toEqual([
      "Row 2: the file could not be written.",
      ...[3, 4, 5, 6, 7].map(
        (line) => `Row ${line}: it does not fit in a QR at this error correction.`,
      ),
    ]);
  });

  it("keeps exporting after Escape and shows the result when opened again", async () => {
    const release: (() => void)[] = [];
    host.handle(
      "fs write",
      () => new Promise<null>((resolve) => release.push(() => resolve(null))),
    );
    showSheet();
    fireEvent.change(kindSelect(), { target: { value: "text" } });
    fireEvent.change(formatSelect(), { target: { value: "svg" } });
    await importText("name,text\na,one\nb,two\nc,three");
    press("Export 3");

    await waitFor(() => expect(release).toHaveLength(1));
    expect(reports()).toEqual(["3 rows ready to export.", "Exporting 0 of 3…"]);
    for (const name of ["Download template", "Choose file…", "Close", "Export 3"]) {
      expect(button(name).disabled).toBe(true);
    }
    expect(kindSelect().disabled && formatSelect().disabled).toBe(true);

    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(closes).toBe(1));
    expect(dialog().open).toBe(false);
    expect(reports()).toEqual([]);

    release[0]();
    await waitFor(() => expect(release).toHaveLength(2));
    release[1]();
    await waitFor(() => expect(release).toHaveLength(3));
    release[2]();
    await waitFor(() => expect(writes()).toHaveLength(3));

    fireEvent.click(screen.getByText("reopen"));
    await waitFor(() => expect(reports()).toEqual(["3 codes saved to the folder."]));
    expect(dialog().open).toBe(true);
    expect(button("Export 0").disabled).toBe(true);
    expect(button("Close").disabled).toBe(false);
    expect([kindSelect().value, formatSelect().value]).toEqual(["text", "svg"]);
  });

  it("clears everything but the kind and the format when closed with its button", async () => {
    showSheet();
    fireEvent.change(kindSelect(), { target: { value: "wifi" } });
    fireEvent.change(formatSelect(), { target: { value: "png-2048" } });
    await importText("ssid,password\nLobby,secret");
    press("Download template");
    await waitFor(() => expect(note()).toBe("Template saved"));
    expect(reports()).toEqual(["1 rows ready to export."]);

    press("Close");
    await waitFor(() => expect(dialog().open).toBe(false));
    expect(closes).toBe(1);
    fireEvent.click(screen.getByText("reopen"));
    expect(dialog().open).toBe(true);
    expect([kindSelect().value, formatSelect().value]).toEqual(["wifi", "png-2048"]);
    expect([reports(), note()]).toEqual([[], null]);
  });
});
