// The web view's two ways of painting, CPU painting and GL compositing (VEY_TEST_PAINTING of
// the automation build), measured in turns in the same run on the figures a user feels: first
// paint after start and memory after start (each against the bare window painting the same
// way), a keystroke in the content field until the preview is painted, a stream of "Save as new"
// in the library panel (each save counted when its row shows) and a batch of SVG files through
// the bulk dialog. Prints the table with each figure's CPU ÷ GL ratio. Run from ui/ under a
// display, after make bench has built the peers:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/painting.bench.ts
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  importFile,
  pick,
  pressAndChoose,
  startWithBulkSheet,
} from "../../ui/e2e/host/bulkSheet.ts";
import { HostProgram } from "../../ui/e2e/host/hostProgram.ts";
import { urlFile } from "../../ui/e2e/urlFile.ts";
import { median } from "./measure.ts";
import { bareWindow, firstPaint, memoryAfterStart } from "./startup.ts";

const policies = ["cpu", "gl"] as const;
type Policy = (typeof policies)[number];
const rounds = Number(process.env.VEY_BENCH_ROUNDS ?? 3);
const work = await mkdtemp(join(tmpdir(), "vey-painting-bench-"));
const batch = urlFile(200);
const batchFiles = batch.rows.filter((row) => row.file !== null).length;
const batchReady = batch.rows.filter((row) => row.skipped === null).length;

/** The program in English with the library column shown and a URL typed in. */
async function startWithDesign(env: NodeJS.ProcessEnv): Promise<HostProgram> {
  const program = await HostProgram.start({ env });
  await program.session.execute(`localStorage.setItem("vey.language", "en");
    localStorage.setItem("vey.library.open", "1");
    window.__beforeReload = true; location.reload();`);
  await program.waitFor(
    "!window.__beforeReload && document.querySelector('section.library')",
  );
  await program.session.type(".inspector label.field input", "example.com");
  await program.waitFor("document.querySelector('.artboard svg')");
  return program;
}

/** Ms from a keystroke in the content field to the next frame after the preview changed. */
function keystrokes(program: HostProgram): Promise<number[]> {
  return program.session.executeAsync<number[]>(`
    const field = document.querySelector(".inspector label.field input");
    const artboard = document.querySelector(".artboard");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const frame = () => new Promise(requestAnimationFrame);
    const times = [];
    for (let i = 0; i < 30; i++) {
      await frame();
      const changed = new Promise((resolve) => {
        const observer = new MutationObserver(() => { observer.disconnect(); resolve(); });
        observer.observe(artboard, { subtree: true, childList: true, attributes: true });
      });
      const started = performance.now();
      setter.call(field, field.value + String.fromCharCode(97 + (i % 26)));
      field.dispatchEvent(new Event("input", { bubbles: true }));
      await changed;
      await frame();
      times.push(performance.now() - started);
    }
    return times;`);
}

/** "Save as new" pressed again as soon as the last saved row shows: saves per second over 3 s. */
function saveStream(program: HostProgram): Promise<number> {
  return program.session.executeAsync<number>(`
    const panel = document.querySelector("section.library");
    const button = (label) => [...panel.querySelectorAll(".library-actions button")]
      .find((b) => b.textContent.trim() === label);
    const names = () => [...panel.querySelectorAll(".library-row .library-label > span")]
      .map((name) => name.textContent);
    const frame = () => new Promise(requestAnimationFrame);
    // The list draws only the rows in view, so a save shows as a name not listed before.
    const seen = new Set();
    const save = async (label) => {
      for (const name of names()) seen.add(name);
      button(label).click();
      while (!names().some((name) => !seen.has(name))) await frame();
      await frame();
    };
    await save("Save");
    const started = performance.now();
    let saves = 0;
    while (performance.now() - started < 3000) {
      await save("Save as new");
      saves++;
    }
    return saves / ((performance.now() - started) / 1000);`);
}

/** Ms per file of the SVG batch through the dialog, its progress line on view. */
async function bulkDialog(env: NodeJS.ProcessEnv, round: number) {
  const program = await startWithBulkSheet(env);
  try {
    const csv = join(work, "codes.csv");
    const target = join(work, `out-${env.VEY_TEST_PAINTING}-${round}`);
    await mkdir(target);
    await writeFile(csv, batch.csv);
    await importFile(program, csv);
    await pick(program, "Format", "SVG");
    await pressAndChoose(program, `Export ${batchReady}`, "open", target);
    const started = performance.now();
    await program.waitFor(
      "[...document.querySelectorAll('dialog .bulk-report p')].some((p) => / codes? saved/.test(p.textContent))",
      300_000,
    );
    const ms = performance.now() - started;
    const files = (await readdir(target)).length;
    if (files !== batchFiles)
      throw new Error(`${files} files written, ${batchFiles} expected`);
    return ms / files;
  } finally {
    await program.stop();
  }
}

interface Figures {
  paint: number[];
  barePaint: number[];
  pss: number[];
  barePss: number[];
  privateMemory: number[];
  barePrivate: number[];
  keystroke: number[];
  saves: number[];
  bulk: number[];
}
const figures = Object.fromEntries(
  policies.map((policy) => [
    policy,
    {
      paint: [],
      barePaint: [],
      pss: [],
      barePss: [],
      privateMemory: [],
      barePrivate: [],
      keystroke: [],
      saves: [],
      bulk: [],
    } as Figures,
  ]),
) as Record<Policy, Figures>;

try {
  // Both ways once per round, so that a busy moment of the machine falls on both.
  for (let round = 0; round < rounds; round++) {
    for (const policy of policies) {
      const env = { VEY_TEST_PAINTING: policy };
      const into = figures[policy];
      into.paint.push(await firstPaint(undefined, env));
      const bare = await bareWindow(env);
      into.barePaint.push(bare.paint);
      into.barePss.push(bare.memory.pss / 1024);
      into.barePrivate.push(bare.memory.private / 1024);
      const memory = await memoryAfterStart(env);
      into.pss.push(memory.pss / 1024);
      into.privateMemory.push(memory.private / 1024);
      const program = await startWithDesign(env);
      try {
        into.keystroke.push(...(await keystrokes(program)));
        into.saves.push(await saveStream(program));
      } finally {
        await program.stop();
      }
      into.bulk.push(await bulkDialog(env, round));
    }
  }
} finally {
  await rm(work, { recursive: true, force: true });
}

const of = (policy: Policy, key: keyof Figures) => median(figures[policy][key]);
const rows: [string, (policy: Policy) => number, number][] = [
  ["first paint after start, ms", (p) => of(p, "paint"), 0],
  ["  bare window painting the same way, ms", (p) => of(p, "barePaint"), 0],
  ["  program ÷ bare window", (p) => of(p, "paint") / of(p, "barePaint"), 2],
  ["PSS after start, MB", (p) => of(p, "pss"), 0],
  ["  bare window painting the same way, MB", (p) => of(p, "barePss"), 0],
  ["  program ÷ bare window", (p) => of(p, "pss") / of(p, "barePss"), 2],
  ["private memory after start, MB", (p) => of(p, "privateMemory"), 0],
  [
    "  program ÷ bare window",
    (p) => of(p, "privateMemory") / of(p, "barePrivate"),
    2,
  ],
  ["keystroke → painted preview, ms", (p) => of(p, "keystroke"), 1],
  ["library saves per second", (p) => of(p, "saves"), 1],
  [
    `bulk dialog, ${batchFiles} SVG files, ms per file`,
    (p) => of(p, "bulk"),
    2,
  ],
];
console.log(
  `painting on the CPU against GL compositing, ${rounds} rounds in turns, medians:`,
);
console.log("| figure | CPU painting | GL compositing | CPU ÷ GL |");
console.log("|---|---|---|---|");
for (const [name, value, digits] of rows) {
  const [cpu, gl] = policies.map(value);
  console.log(
    `| ${name} | ${cpu.toFixed(digits)} | ${gl.toFixed(digits)} | ${(cpu / gl).toFixed(2)} |`,
  );
}
