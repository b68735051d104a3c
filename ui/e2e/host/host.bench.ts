// Figures of the real program: time from process start to the interface's first paint, bridge
// round trip of a small JSON call, file write throughput for a 20 MB body against cp, and the
// resident memory of all the program's processes. Run from ui/ under a display:
//   xvfb-run -a node e2e/host/host.bench.ts
import { execFile, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { answerFileChooser, newWindowOf, windowsOf } from "./desktop.ts";
import { HostProgram, hostBinary } from "./hostProgram.ts";

const run = promisify(execFile);
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.ceil((p / 100) * values.length) - 1)
  ];
const fixed = (value: number) => value.toFixed(2);

async function firstPaint(): Promise<number> {
  const started = Date.now();
  const program = await HostProgram.start();
  try {
    await program.waitFor("performance.getEntriesByName('first-contentful-paint').length > 0");
    const painted = await program.session.execute<number>(
      "return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime;",
    );
    return painted - started;
  } finally {
    await program.stop();
  }
}

// The page's clock ticks in whole milliseconds, so single calls are timed in batches: the mean
// over 1000 calls, and the median and 99th percentile of 20-call batch means.
async function roundTrips(program: HostProgram): Promise<{ mean: number; batches: number[] }> {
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
  const pid = program.child.pid!;
  const before = await windowsOf(pid);
  const chosen = program.session.invoke("dialog", "save", { options: { defaultPath: "x.bin" } });
  await answerFileChooser(await newWindowOf(pid, before), target);
  await chosen;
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
  return { bridge: median(bridgeTimes.slice(1)), first: bridgeTimes[0], cp: median(copyTimes) };
}

/** Resident memory (kB) of the process and all its descendants. */
async function residentTree(root: number): Promise<{ total: number; processes: string[] }> {
  const parents = new Map<number, number>();
  const names = new Map<number, string>();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    const match = /^(\d+) \((.*)\) \S (\d+)/.exec(stat);
    if (match) {
      parents.set(Number(match[1]), Number(match[3]));
      names.set(Number(match[1]), match[2]);
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  let total = 0;
  const processes: string[] = [];
  for (const pid of tree) {
    const status = await readFile(`/proc/${pid}/status`, "utf8").catch(() => "");
    const kb = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
    if (kb === 0) continue;
    total += kb;
    processes.push(`${names.get(pid)} ${(kb / 1024).toFixed(1)} MB`);
  }
  return { total, processes };
}

async function memoryAfterStart() {
  const dataHome = await mkdtemp(join(tmpdir(), "vey-bench-"));
  const child = spawn(hostBinary, [], { env: { ...process.env, XDG_DATA_HOME: dataHome } });
  try {
    await newWindowOf(child.pid!, []);
    await new Promise((resolve) => setTimeout(resolve, 4000));
    return await residentTree(child.pid!);
  } finally {
    child.kill();
    await rm(dataHome, { recursive: true, force: true });
  }
}

const paints: number[] = [];
for (let i = 0; i < 5; i++) paints.push(await firstPaint());
console.log(
  `first paint after process start: median ${fixed(median(paints))} ms (${paints.map(fixed).join(", ")})`,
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
  const mb = 20 * 1.048576;
  console.log(
    `20 MB write: bridge ${fixed(write.bridge)} ms (first ${fixed(write.first)} ms) (${fixed((mb / write.bridge) * 1000)} MB/s), ` +
      `cp ${fixed(write.cp)} ms (${fixed((mb / write.cp) * 1000)} MB/s), ratio ${fixed(write.bridge / write.cp)}`,
  );
} finally {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
}

const memory = await memoryAfterStart();
console.log(
  `resident memory after start: ${(memory.total / 1024).toFixed(1)} MB (${memory.processes.join(", ")})`,
);
