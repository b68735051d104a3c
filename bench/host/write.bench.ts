// A small replacing write through the bridge, in ms per file, against a native peer that takes
// the same steps on the same disk (bench/peers/write_peer.c: a new file in the target's folder,
// written, flushed and renamed over the target), the two taking turns in the same run; and the
// bridge's own round trip for a raw-body call, which no write through it can go below. Run from
// ui/ under a display, after make bench has built the peers:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/write.bench.ts
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { HostProgram } from "../../ui/e2e/host/hostProgram.ts";
import {
  chooseSaveTarget,
  median,
  peerBinary,
  ratioLine,
  spread,
} from "./measure.ts";

const run = promisify(execFile);
const rounds = Number(process.env.VEY_BENCH_ROUNDS ?? 5);
const writes = 100;

const mean = (values: number[]) =>
  values.reduce((sum, value) => sum + value, 0) / values.length;

/**
 * Mean ms of `writes` replacing writes of `size` bytes to `target` through the bridge, one after
 * another (the page's clock ticks in whole milliseconds, so the batch is timed as a whole).
 */
async function programWrites(
  program: HostProgram,
  target: string,
  size: number,
) {
  return program.session.executeAsync<number>(
    `const [path, size, count] = arguments;
     const bytes = new Uint8Array(size).fill(120);
     const start = performance.now();
     for (let i = 0; i < count; i++)
       await window.__veyHost.invoke("fs", "write", bytes, { path: encodeURIComponent(path) });
     return (performance.now() - start) / count;`,
    target,
    size,
    writes,
  );
}

/**
 * Mean ms of a raw-body call that the host answers at once, on its main thread (a write outside
 * the file scope, refused): what the bridge's own round trip costs a write, without the disk.
 */
async function refusedWrites(program: HostProgram) {
  return program.session.executeAsync<number>(
    `const [count] = arguments;
     const bytes = new Uint8Array(1).fill(120);
     const start = performance.now();
     for (let i = 0; i < count; i++)
       await window.__veyHost
         .invoke("fs", "write", bytes, { path: encodeURIComponent("/nowhere/code.svg") })
         .catch(() => {});
     return (performance.now() - start) / count;`,
    writes,
  );
}

/** Mean ms of the peer's `writes` writes of `size` bytes to `target`. */
async function peerWrites(target: string, size: number) {
  const { stdout } = await run(peerBinary("write_peer"), [
    target,
    String(writes),
    String(size),
  ]);
  return mean(stdout.trim().split("\n").map(Number));
}

const folder = await mkdtemp(join(tmpdir(), "vey-write-bench-"));
const program = await HostProgram.start();
try {
  const target = join(folder, "code.svg");
  await chooseSaveTarget(program, target);
  for (const size of [1, 4096]) {
    await programWrites(program, target, size); // warm up
    const programMeans: number[] = [];
    const peerMeans: number[] = [];
    // The two take turns, so that a busy moment of the machine (or of its disk) falls on both.
    for (let round = 0; round < rounds; round++) {
      programMeans.push(await programWrites(program, target, size));
      peerMeans.push(await peerWrites(join(folder, "peer.svg"), size));
    }
    console.log(
      ratioLine(
        `${size}-byte replacing write, ms per file (median of ${rounds} rounds of ${writes})`,
        median(programMeans),
        "C peer",
        median(peerMeans),
        "ms",
      ),
    );
    console.log(
      `  program ${spread(programMeans)} ms; peer ${spread(peerMeans)} ms; ` +
        `ratio per round ${programMeans.map((m, i) => (m / peerMeans[i]).toFixed(2)).join(" ")}`,
    );
  }
  const refused: number[] = [];
  for (let round = 0; round < rounds; round++)
    refused.push(await refusedWrites(program));
  console.log(
    `  the bridge alone, a raw-body call refused at once: ${spread(refused)} ms`,
  );
} finally {
  await program.stop();
  await rm(folder, { recursive: true, force: true });
}
