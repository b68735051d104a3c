import { execFile } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtemp, readdir, readFile, readlink, rm } from "node:fs/promises";
import { createServer } from "node:https";
import type { IncomingHttpHeaders, ServerResponse } from "node:http";
import type { Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { processesWith, windowsOf } from "./desktop.ts";
import { hostBinary, HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);
const root = fileURLToPath(new URL("../../../", import.meta.url));
const updateHost = "releases.vey.app";
const notes = "Faster exports\nA new contact form\n\n- fixes";

/** What the local update server answers, changed by each test. */
interface Serving {
  manifest: { status: number; body?: string };
  package: Buffer;
  requests: { path: string; headers: IncomingHttpHeaders; time: number }[];
  /** A request that gets no answer ("manifest"), or the package's first half and then nothing. */
  stall?: "manifest" | "package";
}

/** Answers left hanging by a stalling server, ended after each test. */
const stalled: ServerResponse[] = [];

let work: string;
// A key pair made for this run: the automation build trusts the public half it is given in
// VEY_TEST_UPDATER_PUBKEY, so no secret key is ever part of the sources.
let testKey: string;
let testPubkey: string;
let server: Server;
let serving: Serving;
let setupFile: string;
let goodManifest: string;
let badManifest: string;
/** The same setup inside a ZIP archive beside a README, and the manifest that offers it. */
let zipPackage: Buffer;
let zipManifest: string;
let setupPackage: Buffer;

/** The command lines of those processes (the setup while it runs, then the program it started). */
async function commandLinesWith(marker: string): Promise<string[]> {
  const lines: string[] = [];
  for (const pid of await processesWith(marker)) {
    try {
      lines.push((await run("ps", ["-o", "args=", "-p", String(pid)])).stdout.trim());
    } catch {
      // ended in between
    }
  }
  return lines;
}

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "vey-update-e2e-"));
  testKey = join(work, "test.sec");
  await run("minisign", ["-G", "-W", "-p", join(work, "test.pub"), "-s", testKey]);
  testPubkey = (await readFile(join(work, "test.pub"))).toString("base64");
  // The automation build, packed the way `make package` packs the release build (which refuses
  // an automation build unless it is told that the package is for tests).
  const { stdout } = await run("bash", [
    join(root, "scripts/package.sh"),
    "--allow-automation",
    hostBinary,
    "0.6.0",
    work,
  ]);
  setupFile = stdout.trim();
  const url = `https://${updateHost}/vey/${setupFile.split("/").pop()}`;
  goodManifest = (
    await run("bash", [join(root, "scripts/release-manifest.sh"), setupFile, testKey, url])
  ).stdout;
  // Signed for other bytes than those served.
  const other = join(work, "vey-setup-0.6.0-linux-x86_64.run");
  const otherCopy = join(work, "other", "vey-setup-0.6.0-linux-x86_64.run");
  await run("mkdir", ["-p", join(work, "other")]);
  await run("sh", ["-c", `cat "$1" > "$2"; echo tampered >> "$2"`, "sh", other, otherCopy]);
  badManifest = (
    await run("bash", [join(root, "scripts/release-manifest.sh"), otherCopy, testKey, url])
  ).stdout;
  // Signed under a setup's name, as the manifest script asks; the program goes by the bytes.
  const zipped = join(work, "zip", "vey-setup-0.6.0-linux-x86_64.run");
  await run("mkdir", ["-p", join(work, "zip")]);
  await run("sh", [
    "-c",
    `cd "$1" && echo "read me" > README && cp "$2" . && zip -q package.zip README "$(basename "$2")" && mv package.zip "$3"`,
    "sh",
    join(work, "other"),
    setupFile,
    zipped,
  ]);
  zipPackage = await readFile(zipped);
  zipManifest = (
    await run("bash", [
      join(root, "scripts/release-manifest.sh"),
      zipped,
      testKey,
      `https://${updateHost}/vey/vey-0.6.0.zip`,
    ])
  ).stdout;
  const withNotes = (manifest: string) => JSON.stringify({ ...JSON.parse(manifest), notes });
  goodManifest = withNotes(goodManifest);
  badManifest = withNotes(badManifest);
  zipManifest = withNotes(zipManifest);

  await run("openssl", [
    ..."req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2".split(" "),
    ...["-subj", `/CN=${updateHost}`, "-addext", `subjectAltName=DNS:${updateHost}`],
    ...["-keyout", join(work, "key.pem"), "-out", join(work, "cert.pem")],
  ]);
  setupPackage = await readFile(setupFile);
  serving = { manifest: { status: 204 }, package: setupPackage, requests: [] };
  server = createServer(
    { key: await readFile(join(work, "key.pem")), cert: await readFile(join(work, "cert.pem")) },
    (request, response) => {
      serving.requests.push({
        path: request.url ?? "",
        headers: request.headers,
        time: Date.now(),
      });
      if (request.url === "/vey/update.json" && serving.stall === "manifest") {
        stalled.push(response);
      } else if (request.url === "/vey/update.json") {
        response.writeHead(serving.manifest.status, { "Content-Type": "application/json" });
        response.end(serving.manifest.body);
      } else if (serving.stall === "package") {
        response.writeHead(200, {
          "Content-Type": "application/octet-stream",
          "Content-Length": serving.package.length,
        });
        response.write(serving.package.subarray(0, serving.package.length / 2));
        stalled.push(response);
      } else {
        response.writeHead(200, {
          "Content-Type": "application/octet-stream",
          "Content-Length": serving.package.length,
        });
        response.end(serving.package);
      }
    },
  );
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
}, 120_000);

afterAll(async () => {
  await new Promise((resolve) => server?.close(resolve));
  await rm(work, { recursive: true, force: true });
});

let program: HostProgram | undefined;
let home = "";
let marker = "";
afterEach(async () => {
  for (const response of stalled.splice(0)) response.destroy();
  serving.stall = undefined;
  serving.package = setupPackage;
  await program?.stop();
  for (const pid of await processesWith(marker)) process.kill(pid);
  if (home) await rm(home, { recursive: true, force: true });
  program = undefined;
  marker = "";
  home = "";
});

/** Installs the packed program into a new home and starts it there with two arguments. */
async function startInstalled(extraEnv: NodeJS.ProcessEnv = {}): Promise<HostProgram> {
  home = await mkdtemp(join(tmpdir(), "vey-home-"));
  const env = { HOME: home, XDG_STATE_HOME: join(home, ".local/state") };
  await run("sh", [setupFile, "/P"], { env: { ...process.env, ...env } });
  marker = `--vey-test-${randomUUID()}`;
  const port = (server.address() as AddressInfo).port;
  const started = await HostProgram.start({
    binary: join(home, ".local/opt/vey/vey"),
    args: [marker, "two words"],
    env: {
      ...env,
      VEY_TEST_CONNECT_TO: `${updateHost}:443:127.0.0.1:${port}`,
      VEY_TEST_CA_FILE: join(work, "cert.pem"),
      VEY_TEST_UPDATER_PUBKEY: testPubkey,
      ...extraEnv,
    },
  });
  // English chosen, so that the first-run sheet stays closed; the page checks again.
  await started.session.execute(`localStorage.setItem("vey.language", "en");
    window.__beforeReload = true; location.reload();`);
  await started.waitFor("!window.__beforeReload && document.querySelector('.window')");
  await expect.poll(() => checks().length, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
  return started;
}

const checks = () => serving.requests.filter((request) => request.path === "/vey/update.json");

const updateButton = `document.querySelector(".update-btn")`;
const sheetTexts = `[...document.querySelectorAll("dialog[open] p")].map((p) => p.className + "|" + p.textContent)`;

/** Opens the update sheet and records every text its paragraphs show from then on. */
async function openSheetAndInstall(host: HostProgram): Promise<void> {
  await host.session.execute(`
    ${updateButton}.click();
    window.__seen = [];
    const note = () => window.__seen.push(...${sheetTexts});
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    setTimeout(() => [...document.querySelectorAll("dialog[open] button")][0].click(), 50);`);
}

/**
 * Waits for the sheet's download error, with both buttons enabled again; answers every text the
 * sheet's paragraphs showed since openSheetAndInstall.
 */
async function expectDownloadError(host: HostProgram, timeoutMs: number): Promise<string[]> {
  await host.waitFor(`document.querySelector("dialog[open] .update-error")`, timeoutMs);
  expect(
    await host.session.execute(
      `return document.querySelector("dialog[open] .update-error").textContent;`,
    ),
  ).toBe("The update could not be downloaded. Try again later; the app works exactly as before.");
  expect(
    await host.session.execute(
      `return [...document.querySelectorAll("dialog[open] button")].map((b) => b.disabled);`,
    ),
  ).toEqual([false, false]);
  return host.session.execute<string[]>(`return window.__seen;`);
}

describe("updates of the installed program", () => {
  it.each([
    { kind: "a setup program", zip: false },
    { kind: "a ZIP archive holding the setup", zip: true },
  ])(
    "finds 0.6.0 as $kind, downloads it and hands over to the setup, which starts it again and leaves nothing behind",
    async ({ zip }) => {
      serving.manifest = { status: 200, body: zip ? zipManifest : goodManifest };
      serving.package = zip ? zipPackage : setupPackage;
      serving.requests = [];
      program = await startInstalled();
      await program.waitFor(`${updateButton}?.textContent === "Update 0.6.0"`, 20_000);
      // From the page's check reaching the server to the button, seen by polling every 50 ms.
      const shown = Date.now() - checks()[checks().length - 1].time;
      const check = serving.requests.find((request) => request.path === "/vey/update.json");
      expect(check?.headers.accept).toBe("application/json");
      expect(check?.headers["user-agent"]).toBe("vey-updater/0.5.0");
      const before = await readlink(join(home, ".local/opt/vey"));

      await openSheetAndInstall(program);
      const exit = await program.exited;
      expect(exit.code).toBe(0);
      const download = serving.requests.find((request) => request.path !== "/vey/update.json");
      expect(download?.headers.accept).toBe("application/octet-stream");
      expect(download?.headers["accept-encoding"]).toBe("identity");

      // The setup ran with the switches and the program's arguments, replaced the installation
      // and started the new program with the same arguments.
      const log = join(home, ".local/state/vey/setup.log");
      const installed = join(home, ".local/opt/vey/vey");
      await expect
        .poll(() => commandLinesWith(marker), { timeout: 20_000 })
        .toEqual([`${installed} ${marker} two words`]);
      const arguments_ = (await readFile(log, "utf8"))
        .split("\n")
        .filter((line) => line.startsWith("argument: "))
        .map((line) => line.slice("argument: ".length));
      expect(arguments_.slice(-6)).toEqual(["/P", "/R", "/UPDATE", "/ARGS", marker, "two words"]);
      expect(await readlink(join(home, ".local/opt/vey"))).not.toBe(before);
      const session = await program.connect();
      expect(await session.url()).toBe("vey://localhost/index.html");
      // The setup removed the folder it ran from, unpacked files included, before it started the
      // program again.
      expect(await readdir(join(home, ".cache/app.vey.desktop"))).toEqual([]);
      console.log(`update: check to button within ${shown} ms`);
    },
    90_000,
  );

  it("shows the notes and progress, and keeps running when the signature does not match", async () => {
    serving.manifest = { status: 200, body: badManifest };
    program = await startInstalled();
    await program.waitFor(`${updateButton}?.textContent === "Update 0.6.0"`, 20_000);
    const before = await readlink(join(home, ".local/opt/vey"));
    await openSheetAndInstall(program);
    const seen = await expectDownloadError(program, 20_000);
    expect(seen).toContain(`update-notes|${notes}`);
    const percents = seen
      .map((text) => /^sheet-sub\|Downloading… (\d+)%$/.exec(text)?.[1])
      .filter((percent) => percent !== undefined)
      .map(Number);
    expect(percents[0]).toBe(0);
    expect(percents.at(-1)).toBe(100);
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    expect(program.child.exitCode).toBe(null);
    expect(await readlink(join(home, ".local/opt/vey"))).toBe(before);
    // Only the first install ran the setup.
    expect(
      (await readFile(join(home, ".local/state/vey/setup.log"), "utf8")).match(/started with/g),
    ).toHaveLength(1);
  }, 90_000);

  it("ends a download that stalls halfway with the download error, and the sheet closes again", async () => {
    serving.manifest = { status: 200, body: goodManifest };
    serving.stall = "package";
    program = await startInstalled({ VEY_TEST_UPDATER_STALL_SECONDS: "2" });
    await program.waitFor(`${updateButton}?.textContent === "Update 0.6.0"`, 20_000);
    await openSheetAndInstall(program);
    const seen = await expectDownloadError(program, 30_000);
    expect(seen).toContain("sheet-sub|Downloading… 50%");
    // The partial download is gone from the program's cache folder.
    const cache = join(home, ".cache/app.vey.desktop");
    expect((await readdir(cache)).filter((name) => name.startsWith("vey-download-"))).toEqual([]);
    // Escape closes the sheet once the installation has ended, as a key pressed in the window.
    const [window] = await windowsOf(program.child.pid ?? 0);
    await run("xdotool", ["windowfocus", "--sync", window]);
    await run("xdotool", ["key", "Escape"]);
    await program.waitFor(`!document.querySelector("dialog[open]")`, 5_000);
    expect(program.child.exitCode).toBe(null);
  }, 90_000);

  it("ends a check that never gets an answer, so About offers the check again", async () => {
    serving.stall = "manifest";
    serving.requests = [];
    program = await startInstalled({ VEY_TEST_UPDATER_STALL_SECONDS: "2" });
    const checkButton = `document.querySelector("dialog[open] .sheet-foot button")`;
    await program.session.execute(`document.querySelector('[aria-label="About"]').click();`);
    await program.waitFor(`${checkButton}?.textContent === "Check for updates"`, 20_000);
    const asked = checks().length;
    await program.session.execute(`${checkButton}.click();`);
    await program.waitFor(`${checkButton}.textContent === "Checking…"`, 5_000);
    expect(await program.session.execute(`return ${checkButton}.disabled;`)).toBe(true);
    await program.waitFor(
      `${checkButton}.textContent === "Check for updates" && !${checkButton}.disabled`,
      20_000,
    );
    expect(checks().length).toBe(asked + 1);
    expect(await program.session.execute(`return ${updateButton} === null;`)).toBe(true);
  }, 90_000);

  it("shows no update button when the server answers 204", async () => {
    serving.manifest = { status: 204 };
    serving.requests = [];
    program = await startInstalled();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    expect(await program.session.execute(`return ${updateButton} === null;`)).toBe(true);
  }, 60_000);
});
