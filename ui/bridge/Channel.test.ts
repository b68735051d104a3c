import { afterEach, describe, expect, it, vi } from "vitest";
import { Channel } from "./Channel.ts";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";

let host: InstalledFakeHost;
afterEach(() => {
  vi.restoreAllMocks();
  host.remove();
});

const end = { __end: true };

function openChannel() {
  host = installFakeHost();
  const received: unknown[] = [];
  const channel = new Channel<string>((message) => received.push(message));
  return { channel, received, send: (i: number, m: unknown) => host.send(channel.id, i, m) };
}

describe("Channel", () => {
  it("listens from the moment it exists and travels as its id", () => {
    const { channel } = openChannel();
    expect(host.listeners.has(channel.id)).toBe(true);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":{"__channel":${channel.id}}}`);
  });

  it.each([
    ["in order", [0, 1, 2, 3]],
    ["reversed, end mark first", [3, 2, 1, 0]],
    ["shuffled", [2, 0, 3, 1]],
    ["end mark in the middle", [1, 3, 0, 2]],
  ])("delivers strictly by index and releases after the last: %s", (_, order) => {
    const { channel, received, send } = openChannel();
    const messages = ["a", "b", "c", end];
    for (const index of order) send(index, messages[index]);
    expect(received).toEqual(["a", "b", "c"]);
    expect(host.listeners.has(channel.id)).toBe(false);
  });

  it("holds an early message until the ones before it arrived", () => {
    const { channel, received, send } = openChannel();
    send(1, "b");
    send(3, end);
    expect(received).toEqual([]);
    send(0, "a");
    expect(received).toEqual(["a", "b"]);
    expect(host.listeners.has(channel.id)).toBe(true);
    send(2, "c");
    expect(received).toEqual(["a", "b", "c"]);
    expect(host.listeners.has(channel.id)).toBe(false);
  });

  it("ignores repeated, stale and past-the-end indices", () => {
    const { received, send } = openChannel();
    send(0, "a");
    send(0, "again");
    send(-1, "stale");
    send(0.5, "odd");
    send(2, end);
    send(5, "late");
    send(1, "b");
    expect(received).toEqual(["a", "b"]);
  });

  it("is released by an end mark at index 0 without any message", () => {
    const { channel, received, send } = openChannel();
    send(0, end);
    expect(received).toEqual([]);
    expect(host.listeners.has(channel.id)).toBe(false);
  });

  it("keeps delivering after a handler fails, and the failure still surfaces", () => {
    const rethrown: (() => void)[] = [];
    vi.spyOn(globalThis, "queueMicrotask").mockImplementation((task) => void rethrown.push(task));
    host = installFakeHost();
    const received: string[] = [];
    const channel = new Channel<string>((message) => {
      received.push(message);
      if (message === "a") throw new Error("handler failed");
    });
    host.send(channel.id, 1, "b");
    host.send(channel.id, 0, "a");
    expect(received).toEqual(["a", "b"]);
    expect(rethrown).toHaveLength(1);
    expect(rethrown[0]).toThrow("handler failed");
    channel.close();
  });

  it("delivers nothing once closed", () => {
    const { channel, received, send } = openChannel();
    send(1, "b");
    channel.close();
    send(0, "a");
    expect(received).toEqual([]);
    expect(host.listeners.has(channel.id)).toBe(false);
  });

  it("gives each live channel its own id", () => {
    host = installFakeHost();
    const channels = Array.from({ length: 50 }, () => new Channel());
    expect(new Set(channels.map((c) => c.id)).size).toBe(50);
    for (const c of channels) c.close();
  });
});
