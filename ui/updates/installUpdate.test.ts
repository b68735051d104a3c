// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import type { DownloadEvent } from "../bridge/downloadAndInstall.ts";
import type * as UpdaterStore from "./updaterStore.ts";

let store: typeof UpdaterStore;
let host: InstalledFakeHost | undefined;

beforeEach(async () => {
  vi.resetModules();
  store = await import("./updaterStore.ts");
});
afterEach(() => host?.remove());

const pending = {
  version: "0.6.0",
  notes: "",
  handle: {
    rid: 4,
    currentVersion: "0.5.0",
    version: "0.6.0",
    date: null,
    body: null,
    rawJson: {},
  },
};

const started = (contentLength: number | null): DownloadEvent => ({
  event: "Started",
  data: { contentLength },
});
const piece = (chunkLength: number): DownloadEvent => ({
  event: "Progress",
  data: { chunkLength },
});
const finished: DownloadEvent = { event: "Finished" };

describe("performInstall", () => {
  it.each([
    [
      "1000 bytes in three pieces",
      [started(1000), piece(333), piece(333), piece(334), finished],
      [0, 33, 67, 100, 100],
    ],
    ["no total size", [started(null), piece(400), piece(600), finished], [null, 100]],
    ["more bytes than announced", [started(10), piece(8), piece(8), finished], [0, 80, 100, 100]],
    ["a half rounded up", [started(200), piece(1), finished], [0, 1, 100]],
    ["an empty package", [started(0), finished], [null, 100]],
  ])("reports the download's progress: %s", async (_, downloadEvents, expected) => {
    host = installFakeHost({ script: { downloadEvents } });
    const reports: (number | null)[] = [];
    await expect(store.performInstall(pending, (value) => reports.push(value))).resolves.toBe(null);
    expect(reports).toEqual(expected);
  });

  it("asks the host to install the update it keeps, then to restart", async () => {
    host = installFakeHost({ script: { downloadEvents: [started(1), piece(1), finished] } });
    await store.performInstall(pending, () => {});
    expect(host.calls.map((call) => [call.service, call.operation])).toEqual([
      ["updater", "download-and-install"],
      ["process", "restart"],
    ]);
    const body = host.calls[0].body as { rid: number; onEvent: { __channel: number } };
    expect(body.rid).toBe(4);
    expect(Number.isInteger(body.onEvent.__channel)).toBe(true);
  });

  it.each([
    [
      "the download fails",
      { downloadError: "the update signature does not match the package" },
      "download",
      1,
    ],
    ["the restart fails", { restartError: "cannot start vey" }, "install", 2],
  ])("answers how it failed when %s", async (_, script, expected, calls) => {
    host = installFakeHost({
      script: { downloadEvents: [started(5), piece(5), finished], ...script },
    });
    await expect(store.performInstall(pending, () => {})).resolves.toBe(expected);
    expect(host.calls).toHaveLength(calls);
  });
});

describe("installUpdate", () => {
  it("does nothing while no update is pending", async () => {
    host = installFakeHost();
    await store.installUpdate();
    expect(host.calls).toEqual([]);
    expect(store.updaterStore.installing).toBe(false);
  });

  it("marks the installation before anything is awaited, then clears progress at the end", async () => {
    host = installFakeHost({
      script: { downloadEvents: [started(2), piece(1)], downloadError: "request canceled" },
    });
    store.setUpdateState({ pending, checked: true, error: "install" });
    const states: UpdaterStore.UpdateState[] = [];
    store.subscribeUpdater(() => states.push(store.updaterStore));
    const done = store.installUpdate();
    expect(store.updaterStore.installing).toBe(true);
    await done;
    expect(states[0]).toMatchObject({ installing: true, error: null, progress: 0 });
    expect(states.map((state) => state.progress)).toEqual([0, 0, 50, undefined]);
    expect(store.updaterStore).toStrictEqual({
      checked: true,
      checking: false,
      pending,
      installing: false,
      error: "download",
    });
  });
});
