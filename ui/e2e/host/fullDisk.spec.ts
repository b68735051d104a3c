import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { decodeSvg } from "../decodeQr.ts";
import { urlFile } from "../urlFile.ts";
import { exportTo, importFile, pick, reportLines, startWithBulkSheet } from "./bulkSheet.ts";
import type { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);

let program: HostProgram;
let folder: string;
let disk: string | null = null;

beforeEach(async () => {
  folder = await mkdtemp(join(tmpdir(), "vey-full-"));
  program = await startWithBulkSheet();
});
afterEach(async () => {
  await program.stop();
  if (disk) await run("umount", [disk]);
  disk = null;
  await rm(folder, { recursive: true, force: true });
});

describe("bulk export onto a disk that fills up, in the real program", () => {
  it("leaves only whole files, one per saved code, each decoding to its row", async (context) => {
    const target = join(folder, "disk");
    await mkdir(target);
    try {
      await run("mount", ["-t", "tmpfs", "-o", "size=400k", "tmpfs", target]);
      disk = target;
    } catch (error) {
      context.skip(`cannot mount a small file system here: ${String(error)}`);
    }
    const file = urlFile(120);
    const written = file.rows.filter((row) => row.file !== null);
    const csv = join(folder, "codes.csv");
    await writeFile(csv, file.csv);
    await importFile(program, csv);
    await pick(program, "Format", "SVG");
    await exportTo(program, written.length + 1, target, 120_000);

    const report = await reportLines(program);
    const savedAt = report.findIndex((line) => / saved to the folder\.$/.test(line));
    const saved = Number(/^(\d+) /.exec(report[savedAt] ?? "")?.[1]);
    // The disk holds some of the codes, not all: the rest are write failures (and the one row
    // that is too long for a code).
    expect(saved).toBeGreaterThan(0);
    expect(saved).toBeLessThan(written.length);
    const failures = report.slice(savedAt + 1);
    expect(failures).toContainEqual(expect.stringMatching(/ the file could not be written\.$/));
    for (const line of failures) {
      expect(line).toMatch(/^Row \d+: (the file could not be written|it does not fit in a QR)/);
    }
    const names = await readdir(target);
    expect(names).toHaveLength(saved);
    const byName = new Map(written.map((row) => [`${row.file}.svg`, row]));
    for (const name of names) {
      const row = byName.get(name);
      expect(row, name).toBeDefined();
      const bytes = new Uint8Array(await readFile(join(target, name)));
      expect(String(await decodeSvg(bytes)), name).toBe(row!.text);
    }
  }, 180_000);
});
