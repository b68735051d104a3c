import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { cancelFileChooser, newWindowOf, windowsOf } from "./desktop.ts";
import { HostProgram } from "./hostProgram.ts";

// The page treated as hostile: page script (a bug, or a malicious input that put script there)
// must not crash the host, read the invocation key, or reach past the program's own origin.

let program: HostProgram;
let server: Server;
let port = 0;
const hits: string[] = [];

beforeAll(async () => {
  server = createServer((request, response) => {
    hits.push(`${request.method} ${request.url}`);
    response.end("<p>outside</p>");
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  port = (server.address() as AddressInfo).port;
  program = await HostProgram.start();
});

afterAll(async () => {
  await program?.stop();
  await new Promise((resolve) => server.close(resolve));
});

const join = () => program.session.invoke("path", "join", { paths: ["a", "b"] });

describe("messages of any shape", () => {
  it.each([
    ["a key that is a number", '{"k":1}'],
    ["a null key", '{"k":null}'],
    ["a service that is a number", '{"k":"x","s":1}'],
    ["an operation that is a list", '{"k":"x","o":[]}'],
    [
      "a string nested a million arrays deep",
      "[".repeat(1_000_000) + '"x"' + "]".repeat(1_000_000),
    ],
    ["not JSON", "{k:"],
  ])("%s leaves the host running and answering", async (_, message) => {
    await program.session.execute(
      "window.webkit.messageHandlers.vey.postMessage(arguments[0]); return true;",
      message,
    );
    expect(await join()).toBe("a/b");
    expect(program.child.exitCode).toBeNull();
  });

  it("answers a call whose text holds a lone surrogate", async () => {
    expect(await program.session.invoke("path", "join", { paths: ["a\ud800", "b"] })).toBe(
      "a\ufffd/b",
    );
  });

  it("answers a call with arguments nested too deeply with an error", async () => {
    const deep = JSON.parse("[".repeat(200) + "]".repeat(200));
    expect(await program.session.invoke("path", "join", { paths: deep })).toEqual({
      rejected: "the call's arguments are nested too deeply",
    });
  });

  it("gives no frame inside the page the bridge", async () => {
    const outcome = await program.session.executeAsync<unknown>(`
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>frame</p>";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      document.body.append(frame);
      await Promise.race([loaded, new Promise((resolve) => setTimeout(resolve, 2000))]);
      const inside = frame.contentWindow;
      const bridge = inside ? typeof inside.__veyHost : "no window";
      frame.remove();
      return bridge;`);
    expect(["undefined", "no window"]).toContain(outcome);
    expect(await join()).toBe("a/b");
  });
});

describe("a storm of random messages", () => {
  it("is read without a crash and leaves the host's memory where it was", async () => {
    const rss = async () => {
      const status = await readFile(`/proc/${program.child.pid}/status`, "utf8");
      return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? NaN) * 1024;
    };
    const before = await rss();
    const sent = await program.session.executeAsync<number>(`
      let seed = 20261216;
      const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
      const pieces = ['{', '}', '[', ']', '"k"', '"s"', '"o"', '"a"', ':', ',', '"x"', '1', 'null',
        '"\\ud800"', '"' + "x".repeat(4096) + '"'];
      const post = window.webkit.messageHandlers.vey.postMessage.bind(window.webkit.messageHandlers.vey);
      for (let round = 0; round < 2000; round++) {
        let text = "";
        for (let n = next() % 40; n > 0; n--) text += pieces[next() % pieces.length];
        post(text);
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
      return 2000;`);
    expect(sent).toBe(2000);
    expect(await join()).toBe("a/b");
    const after = await rss();
    console.log(
      `host memory: ${(before / 2 ** 20).toFixed(1)} MiB before, ${(after / 2 ** 20).toFixed(1)} MiB after 2000 random messages`,
    );
    expect(after - before).toBeLessThan(64 * 2 ** 20);
  });
});

describe("the invocation key", () => {
  it("stays out of reach of every hook that page script can set", async () => {
    const seen = await program.session.executeAsync<string[]>(`
      const seen = [];
      const record = (value) => { try { seen.push(JSON.stringify(Object.assign({}, value))); } catch {} };
      const hooks = ["signal", "mode", "cache", "credentials", "redirect", "referrer",
        "referrerPolicy", "integrity", "keepalive", "window", "priority", "duplex", "method",
        "body", "headers"];
      for (const name of hooks) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true, get() { record(this); return undefined; } });
      }
      Object.prototype.toJSON = function () { record(this); return this; };
      String.prototype.toJSON = function () { seen.push(String(this)); return String(this); };
      try {
        await window.__veyHost.invoke("path", "join", { paths: ["a"] });
        await window.__veyHost.invoke("fs", "write", new Uint8Array([1]), { path: "/tmp/x" })
          .catch(() => {});
      } finally {
        for (const name of hooks) delete Object.prototype[name];
        delete Object.prototype.toJSON;
        delete String.prototype.toJSON;
      }
      return seen;`);
    expect(seen.length).toBeGreaterThan(0);
    for (const text of seen) expect(text).not.toMatch(/[0-9a-f]{32}/);
  });
});

describe("the page's reach", () => {
  it("sends nothing to another origin: no fetch, image or beacon", async () => {
    const before = hits.length;
    const violations = await program.session.executeAsync<number>(`
      let violations = 0;
      document.addEventListener("securitypolicyviolation", () => violations++);
      const outside = "http://127.0.0.1:${port}";
      await fetch(outside + "/fetch", { mode: "no-cors" }).catch(() => {});
      const image = new Image();
      image.src = outside + "/image.png";
      navigator.sendBeacon(outside + "/beacon", "x");
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return violations;`);
    expect(hits.slice(before)).toEqual([]);
    expect(violations).toBeGreaterThanOrEqual(3);
  });

  it("stays on its own page when script navigates away or opens a window", async () => {
    const before = hits.length;
    await program.session.execute(
      `window.open("http://127.0.0.1:${port}/popup"); location.href = "http://127.0.0.1:${port}/away"; return true;`,
    );
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(hits.slice(before)).toEqual([]);
    expect(await program.session.url()).toBe("vey://localhost/index.html");
    expect(await join()).toBe("a/b");
  });

  it("lets go of the host objects a page held once a new page loads", async () => {
    const rid = await program.session.invoke<number>("http", "start", {
      method: "GET",
      url: "https://vantlex.com/api/v1/codes",
      headers: [],
    });
    expect(typeof rid).toBe("number");
    await program.session.execute("location.reload(); return true;");
    await new Promise((resolve) => setTimeout(resolve, 500));
    await program.waitFor(
      "document.readyState === 'complete' && !!document.querySelector('#root')",
    );
    expect(await program.session.invoke("resources", "close", { rid })).toEqual({
      rejected: `resource id ${rid} is invalid`,
    });
  });
});

// Only for the sanitizer build (make test sets VEY_HOST_SANITIZERS with VEY_HOST_BINARY): the
// plain build's clean exit is window.spec's case.
describe.runIf(process.env.VEY_HOST_SANITIZERS)("the end of the run", () => {
  // Last of the shared run, and after a quiet spell: with no message for 10 s the engine lets go
  // of the script context it shares with the host, which is where a sanitizer build meets the
  // system's JavaScriptCore (tests/sanitizers). A report from anything above, or a leak at exit,
  // shows here.
  it("stays up through a quiet spell, then closes with code 0 and no report of a sanitizer", async () => {
    await new Promise((resolve) => setTimeout(resolve, 12_000));
    expect(program.child.exitCode).toBeNull();
    await program.session.closeWindow().catch(() => {});
    const exit = await program.exited;
    expect(exit.stderr).not.toMatch(/Sanitizer|runtime error:/);
    expect(exit.code).toBe(0);
  }, 30_000);

  // Runs of their own, after the shared one has closed: what a system library keeps when it
  // meets these conditions is no leak of the program's (tests/sanitizers/lsan.supp).
  const noBridgeSwitch = { NO_AT_BRIDGE: undefined, AT_SPI_BUS_ADDRESS: undefined };
  it.each([
    [
      "after a file dialog was opened and cancelled",
      {},
      async (run: HostProgram) => {
        const pid = run.child.pid!;
        const before = await windowsOf(pid);
        await run.session.execute(
          `window.__dialog = window.__veyHost.invoke("dialog", "save", { options: {} }); return true;`,
        );
        await cancelFileChooser(await newWindowOf(pid, before));
        expect(await run.session.executeAsync("return await window.__dialog;")).toBeNull();
      },
    ],
    [
      "with no session bus to find the accessibility bus on",
      { ...noBridgeSwitch, DBUS_SESSION_BUS_ADDRESS: undefined },
      async () => {},
    ],
    [
      "with a session bus address that leads nowhere",
      { ...noBridgeSwitch, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus" },
      async () => {},
    ],
  ])(
    "closes %s with code 0 and no report of a sanitizer",
    async (_, env, beforeClose) => {
      const run = await HostProgram.start({ env });
      try {
        await beforeClose(run);
        await run.session.closeWindow().catch(() => {});
        const exit = await run.exited;
        expect(exit.stderr).not.toMatch(/Sanitizer|runtime error:/);
        expect(exit.code).toBe(0);
      } finally {
        await run.stop();
      }
    },
    60_000,
  );
});
