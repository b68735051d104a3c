// Figures of the real program's batch export: a 1,000-row URL file exported to SVG and to PNG
// 1024 (seconds, files per second), against qrencode writing the same texts one process per file,
// and the program's resident memory sampled during each batch. Run from ui/ under a display:
//   xvfb-run -a -s "-screen 0 1600x1100x24" node e2e/host/bulk.bench.ts
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { urlFile } from "../urlFile.ts";
import { importFile, pick, pressAndChoose, startWithBulkSheet } from "./bulkSheet.ts";

const run = promisify(execFile);
const fixed = (value: number) => value.toFixed(2);
const megabytes = (kb: number) => (kb / 1024).toFixed(0);

/** Resident memory (kB) of the process and all its descendants (the engine's web process too). */
async function residentTree(root: number): Promise<number> {
  const parents = new Map<number, number>();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    const match = /^(\d+) \(.*\) \S (\d+)/.exec(stat);
    if (match) parents.set(Number(match[1]), Number(match[2]));
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  let total = 0;
  for (const pid of tree) {
    const status = await readFile(`/proc/${pid}/status`, "utf8").catch(() => "");
    total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  }
  return total;
}

const file = urlFile(1000);
const texts = file.rows.filter((row) => row.file !== null).map((row) => row.text);
const work = await mkdtemp(join(tmpdir(), "vey-bulk-bench-"));

async function programBatch(format: string, label: string) {
  const program = await startWithBulkSheet();
  try {
    const csv = join(work, "codes.csv");
    const target = join(work, `program-${label}`);
    await writeFile(csv, file.csv);
    await mkdir(target);
    await importFile(program, csv);
    await pick(program, "Format", format);
    const before = await residentTree(program.child.pid!);
    await pressAndChoose(program, `Export ${texts.length + 1}`, "open", target);
    const started = performance.now();
    const samples: number[] = [];
    const sampler = setInterval(
      () => void residentTree(program.child.pid!).then((kb) => samples.push(kb)),
      500,
    );
    await program.waitFor(
      "[...document.querySelectorAll('dialog[open] .bulk-report p')].some((p) => / codes? saved/.test(p.textContent))",
      600_000,
    );
    const seconds = (performance.now() - started) / 1000;
    clearInterval(sampler);
    const files = (await readdir(target)).length;
    return { seconds, files, before, samples };
  } finally {
    await program.stop();
  }
}

async function qrencodeBatch(args: string[], extension: string, label: string) {
  const target = join(work, `qrencode-${label}`);
  await mkdir(target);
  const started = performance.now();
  for (const [i, text] of texts.entries()) {
    await run("qrencode", [...args, "-o", join(target, `${i}.${extension}`), text]);
  }
  return (performance.now() - started) / 1000;
}

try {
  for (const [format, label, args, extension] of [
    ["SVG", "svg", ["-t", "SVG"], "svg"],
    ["PNG 1024 px", "png-1024", ["-t", "PNG", "-s", "8"], "png"],
  ] as const) {
    const batch = await programBatch(format, label);
    const peer = await qrencodeBatch([...args], extension, label);
    const third = Math.floor(batch.samples.length / 3);
    const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / (values.length || 1);
    console.log(
      `${format}: ${batch.files} files in ${fixed(batch.seconds)} s (${fixed(batch.files / batch.seconds)} files/s); ` +
        `qrencode ${args.join(" ")}: ${fixed(peer)} s (${fixed(texts.length / peer)} files/s); ` +
        `ratio ${fixed(batch.seconds / peer)}`,
    );
    console.log(
      `  resident memory (program and its web process): before ${megabytes(batch.before)} MB, ` +
        `during min ${megabytes(Math.min(...batch.samples))} / max ${megabytes(Math.max(...batch.samples))} MB, ` +
        `first third mean ${megabytes(mean(batch.samples.slice(0, third)))} MB, ` +
        `last third mean ${megabytes(mean(batch.samples.slice(-third)))} MB (${batch.samples.length} samples)`,
    );
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
