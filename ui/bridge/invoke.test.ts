import { afterEach, describe, expect, it } from "vitest";
import { Channel } from "./Channel.ts";
import { hostUnavailable } from "./hostEntry.ts";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { invoke } from "./invoke.ts";

let host: InstalledFakeHost | undefined;
afterEach(() => host?.remove());

describe("invoke", () => {
  it("hands the host plain JSON arguments, a channel reduced to its id", async () => {
    host = installFakeHost({ handlers: { "updater download-and-install": () => null } });
    const channel = new Channel();
    await invoke("updater", "download-and-install", { onEvent: channel, rid: 7, skip: undefined });
    expect(host.calls).toEqual([
      {
        service: "updater",
        operation: "download-and-install",
        body: { onEvent: { __channel: channel.id }, rid: 7 },
        headers: undefined,
      },
    ]);
    channel.close();
  });

  it("passes raw bytes through untouched, with their header values", async () => {
    host = installFakeHost();
    const bytes = new Uint8Array([0, 255, 10, 13]);
    await invoke("fs", "write", bytes, { path: "%2Ftmp%2Fa" });
    expect(host.calls[0].body).toBe(bytes);
    expect(host.calls[0].headers).toEqual({ path: "%2Ftmp%2Fa" });
  });

  it.each([
    ["a JSON value", [1, 0]],
    ["null", null],
    ["raw bytes", new Uint8Array([1, 2, 3]).buffer],
  ])("resolves with the host's answer: %s", async (_, answer) => {
    host = installFakeHost({ handlers: { "sql execute": () => answer } });
    await expect(invoke("sql", "execute", {})).resolves.toBe(answer);
  });

  it("rejects with the host's error text unchanged", async () => {
    host = installFakeHost({
      handlers: {
        "fs write": () => {
          throw "forbidden path: /etc/passwd";
        },
      },
    });
    await expect(invoke("fs", "write", new Uint8Array())).rejects.toBe(
      "forbidden path: /etc/passwd",
    );
  });

  it("rejects with a text, as a host failure would, when there is no host", async () => {
    await expect(invoke("dialog", "save", {})).rejects.toBe(hostUnavailable);
  });
});
