// What the benchmarks of the real program share: the memory of a process tree as the kernel
// accounts it, the native peers (built by make bench into build/bench/), ranges and ratios.
import { readdir, readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import {
  answerFileChooser,
  newWindowOf,
  windowsOf,
} from "../../ui/e2e/host/desktop.ts";
import type { HostProgram } from "../../ui/e2e/host/hostProgram.ts";

export const peerBinary = (name: string) =>
  fileURLToPath(new URL(`../../build/bench/${name}`, import.meta.url));

export interface Memory {
  /** Proportional set size (kB): shared pages divided among the processes that map them. */
  pss: number;
  /** Pages that only these processes map (kB), clean or dirty. */
  private: number;
  processes: string[];
}

/** The process and all its descendants. */
async function processTree(
  root: number,
): Promise<{ pid: number; name: string }[]> {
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
  return tree.map((pid) => ({ pid, name: names.get(pid) ?? "?" }));
}

/**
 * PSS and private memory summed over the tree: unlike resident sizes, these can be added across
 * processes (the libraries that the program and its web processes share count once in all).
 */
export async function memoryOf(root: number): Promise<Memory> {
  const memory: Memory = { pss: 0, private: 0, processes: [] };
  for (const { pid, name } of await processTree(root)) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8").catch(
      () => "",
    );
    const field = (key: string) =>
      Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
    const pss = field("Pss");
    if (pss === 0) continue;
    const own = field("Private_Clean") + field("Private_Dirty");
    memory.pss += pss;
    memory.private += own;
    memory.processes.push(`${name} ${(pss / 1024).toFixed(0)}`);
  }
  return memory;
}

export const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** "median (min–max)" of a list of figures. */
export function spread(values: number[], digits = 2): string {
  const fixed = (value: number) => value.toFixed(digits);
  return `${fixed(median(values))} (${fixed(Math.min(...values))}–${fixed(Math.max(...values))})`;
}

/** One line of the summary: the figure, its peer and their ratio from the same run. */
export function ratioLine(
  figure: string,
  value: number,
  peer: string,
  peerValue: number,
  unit: string,
) {
  return `${figure}: ${value.toFixed(2)} ${unit}; ${peer}: ${peerValue.toFixed(2)} ${unit}; ratio ${(value / peerValue).toFixed(2)}`;
}

/** Lets the program write `target`, as the user does: by choosing it in the save dialog. */
export async function chooseSaveTarget(program: HostProgram, target: string) {
  const pid = program.child.pid!;
  const before = await windowsOf(pid);
  const chosen = program.session.invoke("dialog", "save", {
    options: { defaultPath: target.slice(target.lastIndexOf("/") + 1) },
  });
  await answerFileChooser(await newWindowOf(pid, before), target);
  await chosen;
}
