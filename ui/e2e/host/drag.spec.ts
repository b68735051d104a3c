import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { doubleClickAt, dragPointer, newWindowOf, waitForGeometry } from "./desktop.ts";
import { HostProgram } from "./hostProgram.ts";

// Moving and maximising are the window manager's; these tests run one on the test display.
let windowManager: ChildProcess;
beforeAll(async () => {
  windowManager = spawn("openbox", [], { stdio: "ignore" });
  await new Promise((resolve) => setTimeout(resolve, 1000));
});
afterAll(() => {
  windowManager.kill();
});

let program: HostProgram;
let window: string;
beforeEach(async () => {
  program = await HostProgram.start();
  await program.session.execute(`localStorage.setItem("vey.language", "en");
    window.__beforeReload = true; location.reload();`);
  await program.waitFor("!window.__beforeReload && document.querySelector('header.toolbar')");
  window = await newWindowOf(program.child.pid!, []);
});
afterEach(async () => {
  await program.stop();
});

// A point on the toolbar's background, in the page: between the breadcrumb and the buttons.
async function toolbarBackground(): Promise<[number, number]> {
  return program.session.execute(`
    const bar = document.querySelector("header.toolbar").getBoundingClientRect();
    return [Math.round(bar.left + bar.width / 2), Math.round(bar.top + bar.height / 2)];`);
}

describe("the toolbar as the window's drag region", () => {
  it("moves the window with a press and drag on its background", async () => {
    const start = await waitForGeometry(window, () => true);
    const point = await toolbarBackground();
    await dragPointer(window, ...point, 120, 80);
    const moved = await waitForGeometry(window, (g) => g.x !== start.x);
    expect([moved.x - start.x, moved.y - start.y]).toEqual([120, 80]);
    expect([moved.width, moved.height]).toEqual([1180, 820]);
  });

  it("toggles maximisation on a double click, and back", async () => {
    await doubleClickAt(window, ...(await toolbarBackground()));
    const maximised = await waitForGeometry(window, (g) => g.width > 1180);
    expect(maximised.width).toBeGreaterThan(1180);
    await new Promise((resolve) => setTimeout(resolve, 500));
    await doubleClickAt(window, ...(await toolbarBackground()));
    const restored = await waitForGeometry(window, (g) => g.width === 1180);
    expect([restored.width, restored.height]).toEqual([1180, 820]);
  });

  it("leaves the window where it is when the press starts on a button", async () => {
    const start = await waitForGeometry(window, () => true);
    const button = await program.session.execute<{ x: number; y: number }>(`
      const about = document.querySelector("header.toolbar button[aria-label=About]").getBoundingClientRect();
      return { x: Math.round(about.left + about.width / 2), y: Math.round(about.top + about.height / 2) };`);
    await dragPointer(window, button.x, button.y, 120, 80);
    await new Promise((resolve) => setTimeout(resolve, 500));
    const after = await waitForGeometry(window, () => true);
    expect([after.x, after.y]).toEqual([start.x, start.y]);
  });
});
