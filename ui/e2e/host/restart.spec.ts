import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { processesWith } from "./desktop.ts";
import { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);

let program: HostProgram | undefined;
let marker = "";
afterEach(async () => {
  await program?.stop();
  for (const pid of await processesWith(marker)) process.kill(pid);
  marker = "";
  program = undefined;
});

describe("across runs", () => {
  it("keeps the page's local storage from one run of the program to the next", async () => {
    program = await HostProgram.start();
    const { dataHome } = program;
    await program.session.execute(`localStorage.setItem("vey.language", "en");`);
    await program.session.closeWindow().catch(() => {});
    expect((await program.exited).code).toBe(0);
    await program.stop({ keepData: true });

    program = await HostProgram.start({ dataHome });
    expect(await program.session.execute(`return localStorage.getItem("vey.language");`)).toBe(
      "en",
    );
  });

  it("restarts through the process service: same arguments, the page afresh, code 0", async () => {
    marker = `--vey-test-${randomUUID()}`;
    program = await HostProgram.start({ args: [marker, "two words"] });
    const first = program.child.pid;
    await program.session.execute(`localStorage.setItem("vey.library.open", "1");`);
    // The call never answers: the program ends and starts again.
    const call = program.session
      .execute(`window.__veyHost.invoke("process", "restart", {}).then(() => { throw 0; });`)
      .catch(() => {});
    const exit = await program.exited;
    await call;
    expect(exit.code).toBe(0);

    const session = await program.connect();
    expect(await session.url()).toBe("vey://localhost/index.html");
    expect(await session.execute(`return localStorage.getItem("vey.library.open");`)).toBe("1");
    const restarted = await processesWith(marker);
    expect(restarted).toHaveLength(1);
    expect(restarted[0]).not.toBe(first);
    const { stdout } = await run("ps", ["-o", "args=", "-p", String(restarted[0])]);
    expect(stdout.trim()).toBe(`${program.child.spawnfile} ${marker} two words`);
  });
});
