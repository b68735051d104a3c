// Figures of the real program against their peers, measured in the same run: time from process
// start to the interface's first paint (on a fresh profile, where the language sheet opens, and on
// the profile of a user who has chosen it) and memory after start (PSS and private, summed over
// the program and its web processes), each against a bare GTK 3 + WebKitGTK 4.1 window loading a
// small page; the bridge round trip of a small JSON call; a 20 MB file write against cp. Run from
// ui/ under a display, after make bench has built the peers:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/host.bench.ts
import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { HostProgram } from "../../ui/e2e/host/hostProgram.ts";
import { chooseSaveTarget, ratioLine, spread } from "./measure.ts";
import type { Memory } from "./measure.ts";
import { bareWindow, firstPaint, memoryAfterStart } from "./startup.ts";

const run = promisify(execFile);
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.ceil((p / 100) * values.length) - 1)
  ];
const fixed = (value: number) => value.toFixed(2);

/** A profile of a user who has run the program before: the language is chosen. */
async function returningProfile(): Promise<string> {
  const program = await HostProgram.start();
  await program.session.execute(`localStorage.setItem("vey.language", "en");`);
  // The engine writes local storage to disk a moment later.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await program.stop({ keepData: true });
  return program.dataHome;
}

// The page's clock ticks in whole milliseconds, so single calls are timed in batches: the mean
// over 1000 calls, and the median and 99th percentile of 20-call batch means.
async function roundTrips(
  program: HostProgram,
): Promise<{ mean: number; batches: number[] }> {
  return program.session.executeAsync(`
    const call = () =>
      window.__veyHost.invoke("path", "join", { paths: ["/home/ana", "bulk", "row.svg"] });
    const batches = [];
    const start = performance.now();
    for (let b = 0; b < 50; b++) {
      const batchStart = performance.now();
      for (let i = 0; i < 20; i++) await call();
      batches.push((performance.now() - batchStart) / 20);
    }
    return { mean: (performance.now() - start) / 1000, batches };`);
}

/** Seconds to write 20 MB through the bridge, and to copy the same bytes with cp. */
async function writeThroughput(program: HostProgram, folder: string) {
  const target = join(folder, "written.bin");
  await chooseSaveTarget(program, target);
  const bridgeTimes = await program.session.executeAsync<number[]>(
    `const bytes = new Uint8Array(20 * 1024 * 1024);
     for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
     const times = [];
     for (let i = 0; i < 6; i++) {
       const start = performance.now();
       await window.__veyHost.invoke("fs", "write", bytes, { path: encodeURIComponent(arguments[0]) });
       times.push(performance.now() - start);
     }
     return times;`,
    target,
  );
  const source = join(folder, "source.bin");
  await writeFile(source, randomBytes(20 * 1024 * 1024));
  const copyTimes: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    await run("cp", [source, join(folder, "copied.bin")]);
    copyTimes.push(performance.now() - start);
  }
  // The first write pays for the engine's first large buffers; the steady figure is the rest's.
  return {
    bridge: median(bridgeTimes.slice(1)),
    bridgeTimes: bridgeTimes.slice(1),
    first: bridgeTimes[0],
    cp: median(copyTimes),
    copyTimes,
  };
}

// The program and its peer take turns, so that a busy moment of the machine falls on both.
const returning = await returningProfile();
const paints: number[] = [];
const returningPaints: number[] = [];
const barePaints: number[] = [];
const memories: Memory[] = [];
const bareMemories: Memory[] = [];
for (let i = 0; i < 5; i++) {
  paints.push(await firstPaint());
  returningPaints.push(await firstPaint(returning));
  const bare = await bareWindow();
  barePaints.push(bare.paint);
  if (i < 3) {
    memories.push(await memoryAfterStart());
    bareMemories.push(bare.memory);
  }
}
const mb = (kb: number) => kb / 1024;
const medianOf = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(
  ratioLine(
    "first paint after start",
    medianOf(paints),
    "bare window",
    medianOf(barePaints),
    "ms",
  ),
);
console.log(
  `  program ${spread(paints, 0)} ms; bare window ${spread(barePaints, 0)} ms`,
);
console.log(
  ratioLine(
    "first paint after start, language already chosen",
    medianOf(returningPaints),
    "bare window",
    medianOf(barePaints),
    "ms",
  ),
);
console.log(`  program ${spread(returningPaints, 0)} ms`);
await rm(returning, {
  recursive: true,
  force: true,
  maxRetries: 10,
  retryDelay: 100,
});
const pss = memories.map((m) => mb(m.pss));
const barePss = bareMemories.map((m) => mb(m.pss));
console.log(
  ratioLine(
    "memory after start, PSS",
    medianOf(pss),
    "bare window",
    medianOf(barePss),
    "MB",
  ),
);
console.log(
  `  program PSS ${spread(pss, 0)} MB, private ${spread(
    memories.map((m) => mb(m.private)),
    0,
  )} MB (${memories[0].processes.join(", ")}); ` +
    `bare window PSS ${spread(barePss, 0)} MB, private ${spread(
      bareMemories.map((m) => mb(m.private)),
      0,
    )} MB (${bareMemories[0].processes.join(", ")})`,
);

const folder = await mkdtemp(join(tmpdir(), "vey-bench-"));
const program = await HostProgram.start();
try {
  await roundTrips(program); // warm up
  const trips = await roundTrips(program);
  console.log(
    `bridge round trip (path.join, 1000 calls): mean ${fixed(trips.mean)} ms; ` +
      `20-call batches: median ${fixed(median(trips.batches))} ms, p99 ${fixed(percentile(trips.batches, 99))} ms`,
  );
  const write = await writeThroughput(program, folder);
  console.log(
    ratioLine(
      "20 MB write through the bridge",
      write.bridge,
      "cp",
      write.cp,
      "ms",
    ),
  );
  console.log(
    `  bridge ${spread(write.bridgeTimes)} ms (first ${fixed(write.first)} ms); cp ${spread(write.copyTimes)} ms`,
  );
} finally {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
}
