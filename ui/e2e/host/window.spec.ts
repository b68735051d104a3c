import { afterEach, describe, expect, it } from "vitest";
import { HostProgram } from "./hostProgram.ts";

let program: HostProgram | undefined;
afterEach(async () => {
  await program?.stop();
  program = undefined;
});

describe("the program's window", () => {
  it("opens 1180 × 820 with the title Vey and cannot shrink below 900 × 640", async () => {
    program = await HostProgram.start();
    const { session } = program;
    expect(await session.title()).toBe("Vey");
    const rect = await session.windowRect();
    expect([rect.width, rect.height]).toEqual([1180, 820]);
    const shrunk = await session.setWindowRect({ width: 400, height: 300 });
    expect([shrunk.width, shrunk.height]).toEqual([900, 640]);
    const grown = await session.setWindowRect({ width: 1300, height: 900 });
    expect([grown.width, grown.height]).toEqual([1300, 900]);
  });

  it("shows the embedded interface from the program's own origin", async () => {
    program = await HostProgram.start();
    const { session } = program;
    expect(await session.url()).toBe("vey://localhost/index.html");
    const page = await session.execute<Record<string, unknown>>(`return {
      origin: location.origin,
      title: document.title,
      rendered: document.querySelector("#root").childElementCount > 0,
      entryWritable: Object.getOwnPropertyDescriptor(window, "__veyHost").writable,
      entryKeys: Object.keys(window.__veyHost).sort(),
    };`);
    expect(page).toEqual({
      origin: "vey://localhost",
      title: "Vey",
      rendered: true,
      entryWritable: false,
      entryKeys: ["invoke", "listen", "unlisten"],
    });
  });

  it.each([
    ["/assets/missing.js", '<div id="root">'],
    ["/", '<div id="root">'],
  ])("answers %s from the asset table, unknown paths with the root page", async (path, part) => {
    program = await HostProgram.start();
    const text = await program.session.executeAsync<string>(
      "return await (await fetch(arguments[0])).text();",
      path,
    );
    expect(text).toContain(part);
  });

  it("ends with exit code 0 when the window is closed", async () => {
    program = await HostProgram.start();
    await program.session.closeWindow().catch(() => {});
    const exit = await program.exited;
    expect(exit.code).toBe(0);
    expect(exit.stderr).toBe("");
  });
});

describe("the command bridge in the page", () => {
  it.each([
    ["path", "join", { paths: ["/home/ana/bulk", "./row.svg"] }, "/home/ana/bulk/row.svg"],
    ["process", "exit", {}, { rejected: "Command process.exit not allowed by ACL" }],
    ["fs", "remove", { path: "/tmp" }, { rejected: "Command fs.remove not allowed by ACL" }],
    ["window", "theme", {}, { rejected: "Command window.theme not found" }],
    ["fs", "read-text", { path: "/etc/hostname" }, { rejected: "forbidden path: /etc/hostname" }],
  ])("answers %s.%s", async (service, operation, args, answer) => {
    program = await HostProgram.start();
    expect(await program.session.invoke(service, operation, args)).toEqual(answer);
  });

  it("carries raw bytes to the file service and its refusal back", async () => {
    program = await HostProgram.start();
    const answer = await program.session.executeAsync(
      `return await window.__veyHost.invoke("fs", "write", new Uint8Array([1, 2, 3]),
        { path: encodeURIComponent("/tmp/vey-typed-by-hand.svg") });`,
    );
    expect(answer).toEqual({ rejected: "forbidden path: /tmp/vey-typed-by-hand.svg" });
  });

  it("gives no answer to a call without the run's key, and says so on stderr", async () => {
    program = await HostProgram.start();
    const outcome = await program.session.executeAsync<string>(`
      const call = window.webkit.messageHandlers.vey.postMessage(
        JSON.stringify({ k: "00112233445566778899aabbccddeeff", s: "path", o: "join", a: { paths: ["a"] } }));
      const timeout = new Promise((resolve) => setTimeout(() => resolve("no answer"), 1000));
      return await Promise.race([call.then(() => "answered"), timeout]);`);
    expect(outcome).toBe("no answer");
    expect(program.stderr).toContain("invocation key");
    expect(program.stderr).not.toContain("00112233445566778899aabbccddeeff");
  });
});
