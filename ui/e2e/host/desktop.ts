import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run("xdotool", args);
  return stdout;
}

/** The visible windows of a process. */
export async function windowsOf(pid: number): Promise<string[]> {
  try {
    return (await xdotool("search", "--onlyvisible", "--pid", String(pid), "--name", "."))
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool fails when nothing matches
  }
}

/** A PNG of what the display shows of the process's first visible window. */
export async function windowImage(pid: number): Promise<Buffer> {
  const [window] = await windowsOf(pid);
  if (!window) throw new Error(`process ${pid} shows no window`);
  const { stdout } = await run("import", ["-window", window, "png:-"], {
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

/** Processes whose command line holds `marker` (a unique argument given to the program). */
export async function processesWith(marker: string): Promise<number[]> {
  if (!marker.startsWith("--vey-test-")) return [];
  try {
    const { stdout } = await run("pgrep", ["-f", "--", marker]);
    return stdout.split("\n").filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

/** Waits for a visible window of the process that is not among `known`. */
export async function newWindowOf(pid: number, known: string[], timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const fresh = (await windowsOf(pid)).filter((id) => !known.includes(id));
    if (fresh.length > 0) return fresh[0];
    if (Date.now() > deadline) throw new Error("no new window appeared");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * Answers a GTK file chooser as a user would: focuses it, replaces the name field with the whole
 * path and confirms.
 */
export async function answerFileChooser(window: string, path: string): Promise<void> {
  await xdotool("windowfocus", "--sync", window);
  await xdotool("key", "--clearmodifiers", "ctrl+a");
  await xdotool("type", "--delay", "5", path);
  await xdotool("key", "Return");
}

export async function cancelFileChooser(window: string): Promise<void> {
  await xdotool("windowfocus", "--sync", window);
  await xdotool("key", "Escape");
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

export async function windowGeometry(window: string): Promise<Geometry> {
  const shell = await xdotool("getwindowgeometry", "--shell", window);
  const value = (name: string) => Number(new RegExp(`^${name}=(-?\\d+)$`, "m").exec(shell)?.[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

/**
 * Presses the primary button at (x, y) inside the window's content, moves by (dx, dy) in steps,
 * releases.
 */
export async function dragPointer(
  window: string,
  x: number,
  y: number,
  dx: number,
  dy: number,
): Promise<void> {
  await xdotool("mousemove", "--window", window, String(x), String(y));
  await xdotool("mousedown", "1", "sleep", "0.3");
  for (let step = 0; step < 4; step++) {
    await xdotool("mousemove_relative", "--", String(dx / 4), String(dy / 4), "sleep", "0.1");
  }
  await xdotool("sleep", "0.2", "mouseup", "1");
}

/** Double-clicks at (x, y) inside the window's content. */
export async function doubleClickAt(window: string, x: number, y: number): Promise<void> {
  await xdotool("mousemove", "--window", window, String(x), String(y));
  await xdotool("click", "--repeat", "2", "--delay", "80", "1");
}

/** Waits until `check` holds for the window's geometry. */
export async function waitForGeometry(
  window: string,
  check: (geometry: Geometry) => boolean,
  timeoutMs = 5_000,
): Promise<Geometry> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const geometry = await windowGeometry(window);
    if (check(geometry) || Date.now() > deadline) return geometry;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
