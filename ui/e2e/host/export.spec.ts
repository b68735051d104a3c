import { mkdtemp, readdir, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { decodePng, decodeSvg } from "../decodeQr.ts";
import { answerFileChooser, cancelFileChooser, newWindowOf, windowsOf } from "./desktop.ts";
import { HostProgram } from "./hostProgram.ts";

let program: HostProgram;
let folder: string;

beforeEach(async () => {
  folder = await mkdtemp(join(tmpdir(), "vey-export-"));
  program = await HostProgram.start();
  // English chosen, so that the first-run sheet stays closed.
  await program.session.execute(`localStorage.setItem("vey.language", "en");
    window.__beforeReload = true; location.reload();`);
  await program.waitFor("!window.__beforeReload && document.querySelector('label.field input')");
  await program.session.type("label.field input", "a.io");
  await program.waitFor("document.querySelector('.artboard svg')");
});
afterEach(async () => {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
});

/** The file's bytes once it exists and stopped growing. */
async function writtenFile(path: string): Promise<Uint8Array> {
  let size = -1;
  for (let attempt = 0; attempt < 200; attempt++) {
    const now = await stat(path).then(
      (info) => info.size,
      () => -1,
    );
    if (now > 0 && now === size) return new Uint8Array(await readFile(path));
    size = now;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${path} was not written`);
}

const button = (label: string) =>
  `//header[@data-drag-region]//button[normalize-space()='${label}']`;

describe("single export in the real program", () => {
  it.each([
    ["SVG", "vey-url.svg", decodeSvg],
    ["PNG", "vey-url.png", decodePng],
  ])("saves the %s through the system's save dialog", async (format, name, decode) => {
    const pid = program.child.pid!;
    const before = await windowsOf(pid);
    await program.session.click(button(format));
    const dialog = await newWindowOf(pid, before);
    const target = join(folder, name);
    await answerFileChooser(dialog, target);
    const bytes = await writtenFile(target);
    expect((await decode(bytes)).toString("utf8")).toBe("https://a.io");
  });

  it("admits and writes nothing when the dialog is cancelled", async () => {
    const pid = program.child.pid!;
    const before = await windowsOf(pid);
    await program.session.click(button("SVG"));
    await cancelFileChooser(await newWindowOf(pid, before));
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await windowsOf(pid)).toEqual(before);
    expect(await readdir(folder)).toEqual([]);
    const target = join(folder, "vey-url.svg");
    const write = await program.session.executeAsync(
      `return await window.__veyHost.invoke("fs", "write", new Uint8Array([60]),
        { path: encodeURIComponent(arguments[0]) });`,
      target,
    );
    expect(write).toEqual({ rejected: `forbidden path: ${target}` });
  });
});
