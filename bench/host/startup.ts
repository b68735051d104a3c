// Start-up figures of the real program and of its peer, the bare window, shared by the
// benchmarks: first paint and memory after start. `env` adds to the environment of both, so that
// a benchmark can start them with the same test switches (VEY_TEST_PAINTING).
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { newWindowOf } from "../../ui/e2e/host/desktop.ts";
import { HostProgram, hostBinary } from "../../ui/e2e/host/hostProgram.ts";
import { freePort } from "../../ui/e2e/host/webDriver.ts";
import { memoryOf, peerBinary } from "./measure.ts";
import type { Memory } from "./measure.ts";

/**
 * Milliseconds from the program's start to its page's first paint: on a fresh profile (the
 * first run, with its language sheet open), or on `dataHome`, which is kept.
 */
export async function firstPaint(
  dataHome?: string,
  env: NodeJS.ProcessEnv = {},
): Promise<number> {
  const started = Date.now();
  const program = await HostProgram.start({ dataHome, env });
  try {
    await program.waitFor(
      "performance.getEntriesByName('first-contentful-paint').length > 0",
    );
    const painted = await program.session.execute<number>(
      "return performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime;",
    );
    return painted - started;
  } finally {
    await program.stop({ keepData: dataHome !== undefined });
  }
}

/** Milliseconds from the bare window's start to its page's first paint, which it prints. */
async function barePaint(
  child: ReturnType<typeof spawn>,
  started: number,
): Promise<number> {
  for await (const line of createInterface({ input: child.stdout! })) {
    const painted = /^painted (\S+)/.exec(line);
    if (painted) return Number(painted[1]) - started;
  }
  throw new Error("the bare window ended before it painted");
}

/** The bare window's first paint, and its memory four seconds after it. */
export async function bareWindow(
  env: NodeJS.ProcessEnv = {},
): Promise<{ paint: number; memory: Memory }> {
  const started = Date.now();
  // With an inspector server, as the program runs while a driver reads its first paint.
  const child = spawn(peerBinary("bare_window"), [], {
    stdio: ["ignore", "pipe", "ignore"],
    env: {
      ...process.env,
      ...env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${await freePort()}`,
    },
  });
  try {
    const paint = await barePaint(child, started);
    await new Promise((resolve) => setTimeout(resolve, 4000));
    return { paint, memory: await memoryOf(child.pid!) };
  } finally {
    child.kill();
  }
}

/** The program's memory four seconds after its window appeared, with no driver attached. */
export async function memoryAfterStart(
  env: NodeJS.ProcessEnv = {},
): Promise<Memory> {
  const dataHome = await mkdtemp(join(tmpdir(), "vey-bench-"));
  const child = spawn(hostBinary, [], {
    env: { ...process.env, ...env, XDG_DATA_HOME: dataHome },
  });
  try {
    await newWindowOf(child.pid!, []);
    await new Promise((resolve) => setTimeout(resolve, 4000));
    return await memoryOf(child.pid!);
  } finally {
    child.kill();
    await rm(dataHome, {
      recursive: true,
      force: true,
      maxRetries: 10,
      retryDelay: 100,
    });
  }
}
