// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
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

const record = (version: string, body: string | null = null) => ({
  rid: 9,
  currentVersion: "0.5.0",
  version,
  date: "2025-06-01T10:00:00Z",
  body,
  rawJson: { version },
});

interface Answer {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** A host whose update checks answer only when the test says so. */
function deferredChecks() {
  const answers: Answer[] = [];
  host = installFakeHost({
    handlers: {
      "updater check": () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
    },
  });
  return answers;
}

describe("updaterStore", () => {
  it("starts idle, with no progress field", () => {
    expect(store.updaterStore).toStrictEqual({
      checked: false,
      checking: false,
      pending: null,
      installing: false,
      error: null,
    });
  });

  it("replaces the state whole before notifying, and stops notifying after unsubscribing", () => {
    const before = store.updaterStore;
    const seen: unknown[] = [];
    const unsubscribe = store.subscribeUpdater(() => seen.push(store.updaterStore));
    store.setUpdateState({ installing: true, progress: 0 });
    expect(before).toMatchObject({ installing: false });
    expect(seen).toEqual([{ ...before, installing: true, progress: 0 }]);
    expect(seen[0]).toBe(store.updaterStore);
    unsubscribe();
    store.setUpdateState({ installing: false });
    expect(seen).toHaveLength(1);
  });

  it.each([
    ["a number", 42],
    ["null while the size is unknown", null],
  ])("keeps progress as %s and removes it when set to undefined", (_, progress) => {
    store.setUpdateState({ progress });
    expect(store.updaterStore.progress).toBe(progress);
    store.setUpdateState({ progress: undefined, error: "download" });
    expect(store.updaterStore).not.toHaveProperty("progress");
    expect(store.updaterStore.error).toBe("download");
  });

  it.each([
    [false, null, false],
    [false, "0.6.0", false],
    [true, null, false],
    [true, "0.6.0", true],
  ])("updateAvailable with checked %s and pending %s is %s", (checked, version, available) => {
    const pending = version ? { version, notes: "", handle: record(version) } : null;
    expect(store.updateAvailable({ ...store.updaterStore, checked, pending })).toBe(available);
  });
});

describe("queryUpdate", () => {
  it.each([
    ["a record with notes", () => record("0.6.0", "Line 1\nLine 2"), "0.6.0", "Line 1\nLine 2"],
    ["a record without notes", () => record("0.7.0-beta.1"), "0.7.0-beta.1", ""],
  ])("turns %s into a pending update", async (_, answer, version, notes) => {
    host = installFakeHost({ handlers: { "updater check": answer } });
    const pending = await store.queryUpdate();
    expect(pending).toEqual({ version, notes, handle: answer() });
    expect(host.calls).toEqual([
      { service: "updater", operation: "check", body: {}, headers: undefined },
    ]);
  });

  it.each([
    ["no newer version", () => null],
    ["a failed check", () => Promise.reject("could not fetch a valid release JSON")],
    ["an answer without a version", () => ({ rid: 1 })],
  ])("gives null for %s", async (_, answer) => {
    host = installFakeHost({ handlers: { "updater check": answer } });
    await expect(store.queryUpdate()).resolves.toBeNull();
  });

  it("gives null without a host", async () => {
    await expect(store.queryUpdate()).resolves.toBeNull();
  });
});

describe("checkForUpdate", () => {
  it("is checking until the answer, then records what it found", async () => {
    const answers = deferredChecks();
    const done = store.checkForUpdate();
    expect(store.updaterStore).toMatchObject({ checking: true, checked: false });
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0].resolve(record("0.6.0", "Notes"));
    await done;
    expect(store.updaterStore).toMatchObject({
      checking: false,
      checked: true,
      pending: { version: "0.6.0", notes: "Notes", handle: { rid: 9 } },
    });
    expect(store.updateAvailable(store.updaterStore)).toBe(true);
  });

  it.each([
    ["finds nothing", (a: Answer) => a.resolve(null)],
    ["fails", (a: Answer) => a.reject("network error")],
  ])("drops an update found before when the next check %s", async (_, settle) => {
    const answers = deferredChecks();
    const first = store.checkForUpdate();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0].resolve(record("0.6.0"));
    await first;
    const second = store.checkForUpdate();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    settle(answers[1]);
    await expect(second).resolves.toBeUndefined();
    expect(store.updaterStore).toMatchObject({ checked: true, checking: false, pending: null });
  });

  it("lets the check started last decide when checks overlap", async () => {
    const answers = deferredChecks();
    const first = store.checkForUpdate();
    const second = store.checkForUpdate();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1].resolve(record("0.7.0"));
    await second;
    answers[0].resolve(record("0.6.0"));
    await first;
    expect(store.updaterStore.pending?.version).toBe("0.7.0");

    const third = store.checkForUpdate();
    const fourth = store.checkForUpdate();
    await vi.waitFor(() => expect(answers).toHaveLength(4));
    answers[2].resolve(null);
    await third;
    expect(store.updaterStore.checking).toBe(true);
    answers[3].resolve(null);
    await fourth;
    expect(store.updaterStore).toMatchObject({ checking: false, pending: null });
  });
});

describe("useUpdater", () => {
  it("draws again with each new state", () => {
    const { result } = renderHook(() => store.useUpdater());
    expect(result.current).toBe(store.updaterStore);
    act(() => store.setUpdateState({ checking: true }));
    expect(result.current.checking).toBe(true);
    expect(result.current).toBe(store.updaterStore);
  });
});

const pendingUpdate = {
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
    await expect(store.performInstall(pendingUpdate, (value) => reports.push(value))).resolves.toBe(
      null,
    );
    expect(reports).toEqual(expected);
  });

  it("asks the host to install the update it keeps, then to restart", async () => {
    host = installFakeHost({ script: { downloadEvents: [started(1), piece(1), finished] } });
    await store.performInstall(pendingUpdate, () => {});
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
    await expect(store.performInstall(pendingUpdate, () => {})).resolves.toBe(expected);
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
    store.setUpdateState({ pending: pendingUpdate, checked: true, error: "install" });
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
      pending: pendingUpdate,
      installing: false,
      error: "download",
    });
  });
});
