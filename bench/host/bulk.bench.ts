// The real program's batch export of a 1,000-row URL file (990 files) to SVG and to PNG 1024,
// in ms per file, against its own steps and against native peers, all in the same run:
// - through the dialog, its progress line on view and advancing after each row;
// - the same batch with the dialog closed once it has started (the batch runs on, nothing of it
//   is painted): the batch export's own steps;
// - qrencode at the same level (M), as a shell loop of one process per file, so no Node spawn
//   costs are counted;
// - libqrencode in one process (bench/peers/qr_peer.c), writing SVG text, or 1024 px RGBA PNG
//   images with libpng at the settings of the web view's canvas encoder.
// The program's memory (PSS over its processes) is sampled during each batch. Run from ui/ under
// a display, after make bench has built the peers:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/bulk.bench.ts
import { execFile } from "node:child_process";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { urlFile } from "../../ui/e2e/urlFile.ts";
import {
  importFile,
  pick,
  pressAndChoose,
  startWithBulkSheet,
} from "../../ui/e2e/host/bulkSheet.ts";
import { median, memoryOf, peerBinary, spread } from "./measure.ts";

const run = promisify(execFile);
const file = urlFile(1000);
const texts = file.rows
  .filter((row) => row.file !== null)
  .map((row) => row.text);
const ready = file.rows.filter((row) => row.skipped === null).length;
const work = await mkdtemp(join(tmpdir(), "vey-bulk-bench-"));
const rounds = Number(process.env.VEY_BENCH_ROUNDS ?? 3);
let folders = 0;
const freshFolder = async () => {
  const folder = join(work, `out-${folders++}`);
  await mkdir(folder);
  return folder;
};

/** Ms per file of one batch in the program; `closed`: the dialog is closed once it started. */
async function programBatch(format: string, closed: boolean) {
  const program = await startWithBulkSheet();
  try {
    const csv = join(work, "codes.csv");
    const target = await freshFolder();
    await writeFile(csv, file.csv);
    await importFile(program, csv);
    await pick(program, "Format", format);
    await pressAndChoose(program, `Export ${ready}`, "open", target);
    const started = performance.now();
    if (closed)
      await program.session.execute(
        "document.querySelector('dialog[open]').close();",
      );
    const samples: number[] = [];
    const sampler = setInterval(
      () =>
        void memoryOf(program.child.pid!).then((memory) =>
          samples.push(memory.pss / 1024),
        ),
      500,
    );
    // The result reaches the dialog's report whether it is on view or hidden.
    await program.waitFor(
      "[...document.querySelectorAll('dialog .bulk-report p')].some((p) => / codes? saved/.test(p.textContent))",
      900_000,
    );
    const ms = performance.now() - started;
    clearInterval(sampler);
    const files = (await readdir(target)).length;
    if (files !== texts.length)
      throw new Error(`${files} files written, ${texts.length} expected`);
    return { perFile: ms / files, samples };
  } finally {
    await program.stop();
  }
}

async function shellLoop(args: string, extension: string) {
  const list = join(work, "texts.txt");
  await writeFile(list, texts.join("\n") + "\n");
  const target = await freshFolder();
  const script = `i=0; while IFS= read -r text; do qrencode ${args} -o "$1/$i.${extension}" "$text" || exit 1; i=$((i+1)); done < "$2"`;
  const started = performance.now();
  await run("bash", ["-c", script, "loop", target, list]);
  return (performance.now() - started) / texts.length;
}

async function inProcess(kind: "svg" | "png") {
  const list = join(work, "texts.txt");
  await writeFile(list, texts.join("\n") + "\n");
  const target = await freshFolder();
  const args =
    kind === "png" ? ["png", list, target, "1024"] : ["svg", list, target];
  const { stdout } = await run(peerBinary("qr_peer"), args);
  const [files, ms] = stdout.trim().split(" ").map(Number);
  return ms / files;
}

const line = (
  name: string,
  values: number[],
  peer: string,
  peerValues: number[],
) =>
  console.log(
    `  ${name}: ${spread(values)} ms/file; ${peer}: ${spread(peerValues)} ms/file; ` +
      `ratio ${(median(values) / median(peerValues)).toFixed(2)}`,
  );

try {
  for (const [format, kind] of [
    ["SVG", "svg"],
    ["PNG 1024 px", "png"],
  ] as const) {
    const dialog: number[] = [];
    const alone: number[] = [];
    const loop: number[] = [];
    const native: number[] = [];
    const memory: number[] = [];
    // Every kind of run once per round, so that a busy moment of the machine falls on all.
    for (let round = 0; round < rounds; round++) {
      const shown = await programBatch(format, false);
      dialog.push(shown.perFile);
      memory.push(...shown.samples);
      alone.push((await programBatch(format, true)).perFile);
      loop.push(
        await shellLoop(
          kind === "svg" ? "-l M -t SVG" : "-l M -t PNG -s 35",
          kind,
        ),
      );
      native.push(await inProcess(kind));
    }
    console.log(
      `${format}, ${texts.length} files, ${rounds} rounds, median (min–max):`,
    );
    line(
      "through the dialog",
      dialog,
      "the batch with the dialog closed",
      alone,
    );
    if (kind === "svg") {
      line("through the dialog", dialog, "qrencode -t SVG, shell loop", loop);
      line("through the dialog", dialog, "libqrencode in process", native);
    } else {
      line(
        "the batch with the dialog closed",
        alone,
        "libqrencode + libpng 1024 px RGBA",
        native,
      );
      line(
        "through the dialog",
        dialog,
        "libqrencode + libpng 1024 px RGBA",
        native,
      );
      line(
        "through the dialog",
        dialog,
        "qrencode -t PNG -s 35 (one-bit), shell loop",
        loop,
      );
    }
    console.log(
      `  program PSS during the batches: ${spread(memory, 0)} MB (${memory.length} samples)`,
    );
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
