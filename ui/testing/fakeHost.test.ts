import { describe, expect, it } from "vitest";
import { createFakeHost } from "./fakeHost.ts";
import type { FakeHostScript } from "./fakeHost.ts";

// The browser tests rebuild the fake inside the page from its source text alone, where nothing
// else of this module exists; the copy made here the same way must behave like the original.
const rebuilt = new Function(`return (${createFakeHost.toString()});`)() as typeof createFakeHost;

const bytes = (text: string) => new TextEncoder().encode(text);
const text = (answer: unknown) => new TextDecoder().decode(answer as ArrayBuffer);

describe.each([
  ["as imported", createFakeHost],
  ["rebuilt from its source text", rebuilt],
])("the fake host %s", (_, create) => {
  const folders = { openPath: "/in.csv", folderPath: "/out" };
  it.each<[string, FakeHostScript, string, string, Record<string, unknown>, unknown]>([
    ["the save dialog's path", { savePath: "/a.svg" }, "dialog", "save", { options: {} }, "/a.svg"],
    ["a cancelled save dialog", {}, "dialog", "save", { options: {} }, null],
    ["a file for the open dialog", folders, "dialog", "open", { options: {} }, "/in.csv"],
    [
      "a folder when one is asked for",
      folders,
      "dialog",
      "open",
      { options: { directory: true } },
      "/out",
    ],
    ["a joined path", {}, "path", "join", { paths: ["/home/", "out", "a.svg"] }, "/home/out/a.svg"],
    ["no update", {}, "updater", "check", {}, null],
    [
      "an update record",
      { update: { rid: 2, version: "0.6.0", body: "Notes" } },
      "updater",
      "check",
      {},
      { rid: 2, version: "0.6.0", body: "Notes", currentVersion: "0.5.0", date: null, rawJson: {} },
    ],
  ])("answers from its script: %s", async (_, script, service, operation, body, expected) => {
    const host = create({ script });
    await expect(host.entry.invoke(service, operation, body)).resolves.toEqual(expected);
    expect(host.calls).toEqual([{ service, operation, body, headers: undefined }]);
  });

  it("reads back what a write stored, and fails as the host does otherwise", async () => {
    const host = create({ script: { files: { "/in.csv": bytes("a,b") } } });
    const { invoke } = host.entry;
    await expect(invoke("fs", "read-text", { path: "/in.csv" }).then(text)).resolves.toBe("a,b");
    await invoke("fs", "write", bytes("<svg/>"), { path: encodeURIComponent("/out/a b.svg") });
    await expect(invoke("fs", "read-text", { path: "/out/a b.svg" }).then(text)).resolves.toBe(
      "<svg/>",
    );
    await expect(invoke("fs", "read-text", { path: "/gone" })).rejects.toMatch(
      /^failed to read file as text at path: \/gone with error: /,
    );
    await expect(invoke("window", "theme", {})).rejects.toBe("Command window.theme not found");
    host.script.writeError = "forbidden path: /etc/x";
    await expect(invoke("fs", "write", bytes("x"), { path: "%2Fetc%2Fx" })).rejects.toBe(
      "forbidden path: /etc/x",
    );
    expect([...host.files.keys()]).toEqual(["/in.csv", "/out/a b.svg"]);
  });

  it("keeps secrets by key as the keyring does, and refuses to store when told", async () => {
    const host = create({ script: { secrets: { other: "theirs" } } });
    const { invoke } = host.entry;
    await expect(invoke("credentials", "get", { key: "k" })).resolves.toBeNull();
    await invoke("credentials", "set", { key: "k", secret: "one" });
    await invoke("credentials", "set", { key: "k", secret: "two" });
    await expect(invoke("credentials", "get", { key: "k" })).resolves.toBe("two");
    await invoke("credentials", "remove", { key: "k" });
    await expect(invoke("credentials", "get", { key: "k" })).resolves.toBeNull();
    host.script.secretError = "no keyring answered";
    await expect(invoke("credentials", "set", { key: "k", secret: "x" })).rejects.toBe(
      "no keyring answered",
    );
    expect([...host.secrets]).toEqual([["other", "theirs"]]);
  });

  it("lets a handler answer in place of the script, or pass the calls it leaves alone on", async () => {
    const host = create({
      script: { savePath: "/a.svg" },
      handlers: { "http start": () => 7 },
    });
    const { invoke } = host.entry;
    await expect(invoke("http", "start", {})).resolves.toBe(7);
    host.handle("dialog save", (call, scripted) =>
      (call.body as { options: { defaultPath?: string } }).options.defaultPath
        ? Promise.reject("dialog failed")
        : scripted(),
    );
    await expect(invoke("dialog", "save", { options: {} })).resolves.toBe("/a.svg");
    await expect(invoke("dialog", "save", { options: { defaultPath: "b" } })).rejects.toBe(
      "dialog failed",
    );
    host.handle("dialog save", undefined);
    await expect(invoke("dialog", "save", { options: { defaultPath: "b" } })).resolves.toBe(
      "/a.svg",
    );
  });

  it("holds the answers it is told to hold, while those calls take effect at once", async () => {
    const host = create();
    const release = host.hold((call) => call.service === "fs");
    let answered = false;
    const write = host.entry.invoke("fs", "write", bytes("x"), { path: "%2Fa" });
    void write.then(() => (answered = true));
    await expect(host.entry.invoke("path", "join", { paths: ["/a", "b"] })).resolves.toBe("/a/b");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([answered, host.files.has("/a")]).toEqual([false, true]);
    release();
    await expect(write).resolves.toBeNull();
  });

  it("delivers channel messages to the listener the page registered until it leaves", () => {
    const host = create();
    const heard: unknown[] = [];
    host.entry.listen(4, (index, message) => heard.push([index, message]));
    host.send(4, 0, "a");
    host.entry.unlisten(4);
    host.send(4, 1, "b");
    expect(heard).toEqual([[0, "a"]]);
  });
});
