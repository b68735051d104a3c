import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { answerFileChooser, newWindowOf, windowsOf } from "./desktop.ts";
import { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The program in English (so that the first-run sheet stays closed) with its bulk dialog open;
 * `env` adds to its environment.
 */
export async function startWithBulkSheet(env: NodeJS.ProcessEnv = {}): Promise<HostProgram> {
  const program = await HostProgram.start({ env });
  await program.session.execute(`localStorage.setItem("vey.language", "en");
    window.__beforeReload = true; location.reload();`);
  await program.waitFor("!window.__beforeReload && document.querySelector('label.field input')");
  await program.session.click("//header[@data-drag-region]//button[normalize-space()='CSV']");
  await program.waitFor(
    "[...document.querySelectorAll('dialog[open] h2')].some((h) => h.textContent === 'Import a CSV')",
  );
  return program;
}

/** XPath of a button of the open dialog by its text. */
export const sheetButton = (label: string) =>
  `//dialog[@open]//button[normalize-space()='${label}']`;

/** Picks an entry of one of the dialog's lists, found by the list's label. */
export async function pick(program: HostProgram, list: string, entry: string): Promise<void> {
  await program.session.click(
    `//dialog[@open]//label[span[normalize-space()='${list}']]//option[normalize-space()='${entry}']`,
  );
}

/**
 * Answers a GTK open or folder chooser as a user would: it may start on the recent files, where
 * a typed path is only a search, so it goes to the home folder first, opens the location field
 * (typing "/" into the file list drops the keys typed while the field appears), types the whole
 * path and confirms.
 */
export async function answerOpenChooser(window: string, path: string): Promise<void> {
  await run("xdotool", ["windowfocus", "--sync", window]);
  await run("xdotool", ["key", "--clearmodifiers", "alt+Home"]);
  await pause(300);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+l"]);
  await pause(300);
  await run("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  await run("xdotool", ["type", "--delay", "5", path]);
  await pause(200);
  await run("xdotool", ["key", "Return"]);
}

/** Presses a button of the dialog and answers the system dialog that it opens with `path`. */
export async function pressAndChoose(
  program: HostProgram,
  button: string,
  kind: "save" | "open",
  path: string,
): Promise<void> {
  const pid = program.child.pid!;
  const before = await windowsOf(pid);
  await program.session.click(sheetButton(button));
  const chooser = await newWindowOf(pid, before);
  await (kind === "save" ? answerFileChooser : answerOpenChooser)(chooser, path);
}

/** The lines of the dialog's reports (import and export), in order. */
export function reportLines(program: HostProgram): Promise<string[]> {
  return program.session.execute(
    `return [...document.querySelectorAll("dialog[open] .bulk-report")]
      .flatMap((report) => [...report.querySelectorAll("p, li")].map((line) => line.textContent));`,
  );
}

/** Imports a file through the open dialog and waits for its report. */
export async function importFile(program: HostProgram, path: string): Promise<void> {
  await pressAndChoose(program, "Choose file…", "open", path);
  await program.waitFor("document.querySelector('dialog[open] .bulk-report')");
}

/** Starts the export of the ready rows into `folder` and waits until the dialog reports its end. */
export async function exportTo(
  program: HostProgram,
  ready: number,
  folder: string,
  timeoutMs: number,
): Promise<void> {
  await pressAndChoose(program, `Export ${ready}`, "open", folder);
  await program.waitFor(
    "[...document.querySelectorAll('dialog[open] .bulk-report p')].some((p) => / codes? saved to the folder/.test(p.textContent))",
    timeoutMs,
  );
}
