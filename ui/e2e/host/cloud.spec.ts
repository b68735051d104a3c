// The cloud codes in the real program against our own TLS cloud service: sign-in from Settings,
// the token kept in the keyring across a restart and nowhere else, creating, retargeting and
// pushing the design of a code, a conflict, a service that fails, and sign-out. Runs inside a
// private session bus with a keyring of its own (scripts/keyring-session.sh).
import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { decodeSvg } from "../decodeQr.ts";
import { CloudServer } from "./cloudServer.ts";
import { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);
const backspace = "\uE003";

let server: CloudServer;
let program: HostProgram | undefined;

beforeEach(async () => {
  server = await CloudServer.start();
});
afterEach(async () => {
  await program?.stop();
  program = undefined;
  await server.stop();
  // Nothing to clear makes secret-tool fail; either way the next test starts without a token.
  await run("secret-tool", [
    "clear",
    "xdg:schema",
    "app.vey.desktop",
    "key",
    "vey.vantlex.token",
  ]).catch(() => undefined);
});

/** The token as the keyring holds it for the program, or null when it holds none. */
async function keyringToken(): Promise<string | null> {
  try {
    const { stdout } = await run("secret-tool", [
      "lookup",
      "xdg:schema",
      "app.vey.desktop",
      "key",
      "vey.vantlex.token",
    ]);
    return stdout;
  } catch {
    return null;
  }
}

/** Every file below `folder` whose bytes contain `needle`. */
async function filesHolding(folder: string, needle: string): Promise<string[]> {
  const found: string[] = [];
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    const bytes = await readFile(path).catch(() => Buffer.alloc(0));
    if (bytes.includes(needle) || bytes.includes(Buffer.from(needle, "utf16le"))) found.push(path);
  }
  return found;
}

/** Starts the program in English on the cloud kind, pointed at the test service. */
async function startOnCloudKind(
  dataHome?: string,
  env: Record<string, string> = {},
): Promise<HostProgram> {
  const started = await HostProgram.start({ dataHome, env: { ...server.programEnv, ...env } });
  await started.session.execute(`localStorage.setItem("vey.language", "en");
    window.__beforeReload = true; location.reload();`);
  await started.waitFor("!window.__beforeReload && document.querySelector('.source-list')");
  await started.session.click("//nav[@class='source-list']/button[normalize-space()='Cloud QR']");
  return started;
}

const settings = "//dialog[@open]";
const field = (label: string) =>
  `//aside[@class='inspector']//label[@class='field'][span='${label}']`;
const inspectorButton = (label: string) => `//button[normalize-space()='${label}']`;

/**
 * Clicks the button found by `selector` in the page and measures, in the page, the time until
 * `until` holds (checked on every change of the document).
 */
async function timedClick(target: HostProgram, selector: string, until: string): Promise<number> {
  return target.session.executeAsync<number>(
    `const button = document.evaluate(arguments[0], document, null,
        XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     const started = performance.now();
     const done = new Promise((resolve) => {
       const observer = new MutationObserver(() => {
         if (${until}) { observer.disconnect(); resolve(performance.now() - started); }
       });
       observer.observe(document.body, { subtree: true, childList: true, characterData: true,
         attributes: true });
     });
     button.click();
     return await done;`,
    selector,
  );
}

async function signIn(target: HostProgram, password = server.password): Promise<number> {
  await target.session.click("button[aria-label='Settings']");
  await target.session.type(`${settings}//input[@type='email']`, server.email);
  await target.session.type(`${settings}//input[@type='password']`, password);
  return timedClick(
    target,
    `${settings}//button[normalize-space()='Connect']`,
    `document.querySelectorAll(".inspector select option").length === ${server.codes.length + 1}`,
  );
}

const closeSettings = (target: HostProgram) =>
  target.session.click(`${settings}//button[normalize-space()='Done']`);

const text = (target: HostProgram, xpath: string) =>
  target.session.execute<string | null>(
    `return document.evaluate(arguments[0], document, null, XPathResult.STRING_TYPE, null)
       .stringValue || null;`,
    xpath,
  );

describe("cloud codes in the real program", () => {
  it("signs in from Settings, keeps the token in the keyring across a restart and nowhere else", async () => {
    server.codes.push({
      uuid: "c0de-menu",
      public_url: "https://vtlx.io/menu",
      title: "Menu",
      qr_url: "https://example.com/menu",
      visits: 4,
      revision: 2,
    });
    program = await startOnCloudKind();
    await program.waitFor("document.querySelector('.cloud-pitch h3')");

    // A wrong password: the sign-in fails, nothing is stored, the texts stay.
    await program.session.click("button[aria-label='Settings']");
    await program.session.type(`${settings}//input[@type='email']`, server.email);
    await program.session.type(`${settings}//input[@type='password']`, "wrong");
    await program.session.click(`${settings}//button[normalize-space()='Connect']`);
    await program.waitFor(`document.querySelector("dialog[open] .error-line")`);
    expect(await text(program, `${settings}//p[@class='error-line']`)).toBe(
      "Could not sign in with those details. It asks for the account email, not the username.",
    );
    expect(await keyringToken()).toBeNull();
    await program.session.type(`${settings}//input[@type='password']`, backspace.repeat(5));
    await program.session.type(`${settings}//input[@type='password']`, server.password);
    const signInMs = await timedClick(
      program,
      `${settings}//button[normalize-space()='Connect']`,
      `document.querySelectorAll(".inspector select option").length === 2`,
    );
    const [, login] = server.sent("POST", "/api/v1/auth/login");
    const [list] = server.sent("GET", "/api/v1/qr-codes");
    console.log(
      `sign-in to the list shown: ${signInMs.toFixed(1)} ms in the page, ` +
        `${(login.serverMs + list.serverMs).toFixed(1)} ms of it in the server`,
    );
    // The host's share is small: called alone, the login, the keyring write and the list take
    // under 10 ms each. Most of the rest is the page's frame after the account changes, which
    // the test display paints in software with the sheet open (60 to 76 ms here). The bound
    // leaves room for a slow frame and still fails when a step stalls.
    expect(signInMs - login.serverMs - list.serverMs).toBeLessThan(400);

    expect(login.body).toBe(
      '{"email":"ana@example.com","password":"correct horse","service_name":"vey"}',
    );
    expect(login.headers).toMatchObject({
      origin: "vey://localhost",
      "content-type": "application/json",
      accept: "application/json",
      "user-agent": expect.stringMatching(/^libcurl\/\d/),
    });
    expect(login.headers.authorization).toBeUndefined();
    const token = server.tokens.get(1)!;
    expect(list.headers).toMatchObject({
      authorization: `Bearer ${token}`,
      origin: "vey://localhost",
    });
    expect(await keyringToken()).toBe(token);
    expect(await text(program, `${settings}//p[@class='account-line']/span`)).toBe(server.email);
    const stored = await program.session.execute<Record<string, string>>(
      "return Object.fromEntries(Object.entries(localStorage));",
    );
    expect(stored).toMatchObject({
      "vey.vantlex.email": server.email,
      "vey.vantlex.token_id": "1",
    });
    expect(Object.values(stored).filter((value) => value.includes(token))).toEqual([]);

    // A new run reads the token back from the keyring.
    const { dataHome } = program;
    await program.session.closeWindow().catch(() => {});
    expect((await program.exited).code).toBe(0);
    expect(program.stderr).not.toContain(token);
    await program.stop({ keepData: true });
    program = await startOnCloudKind(dataHome);
    await program.waitFor(`document.querySelectorAll(".inspector select option").length === 2`);
    expect(server.sent("GET", "/api/v1/qr-codes").at(-1)!.headers.authorization).toBe(
      `Bearer ${token}`,
    );
    await program.session.click("button[aria-label='Settings']");
    expect(await text(program, `${settings}//p[@class='account-line']/span`)).toBe(server.email);
    await closeSettings(program);

    // The web view's profile, the library and the cookie jar all live below the data folder.
    expect(await filesHolding(dataHome, token)).toEqual([]);
    expect(await filesHolding(dataHome, "correct horse")).toEqual([]);
  });

  it("creates, retargets and pushes the design of a code, meets a conflict and failures, signs out", async () => {
    program = await startOnCloudKind();
    await signIn(program);
    await closeSettings(program);
    const token = server.tokens.get(1)!;

    // Create with a name and a destination without a scheme.
    await program.session.type(`${field("Name")}/input`, "Window poster");
    await program.session.type(`${field("Destination")}/input`, "example.com/summer");
    await program.session.click(inspectorButton("Create in the cloud"));
    await program.waitFor(`document.querySelector(".inspector input[readonly]")?.value`);
    const [create] = server.sent("POST", "/api/v1/qr-codes");
    expect(create.body).toBe('{"title":"Window poster","qr_url":"https://example.com/summer"}');
    expect(create.headers).toMatchObject({
      authorization: `Bearer ${token}`,
      origin: "vey://localhost",
    });
    const code = server.codes[0];
    const [push] = server.sent("PUT", `/api/v1/qr-codes/${code.uuid}`);
    const pushed = JSON.parse(push.body);
    expect(Object.keys(pushed)).toEqual(["style", "svg", "expected_revision"]);
    expect(pushed.expected_revision).toBe(1);
    expect((await decodeSvg(Buffer.from(pushed.svg))).toString()).toBe(code.public_url);
    expect(await text(program, `${field("Printed link")}/input/@value`)).toBe(code.public_url);
    await program.waitFor(`document.querySelector(".artboard svg")`);

    // Retarget: the save sends the destination, the design and the revision shown.
    await program.session.type(`${field("Destination")}/input`, backspace.repeat(6) + "autumn");
    const saveMs = await timedClick(
      program,
      inspectorButton("Save destination"),
      `[...document.querySelectorAll(".inspector button")].some((b) =>
         b.textContent === "Save destination" && !b.disabled) && !!document.querySelector(".inspector .btn")`,
    );
    const save = server.sent("PUT", `/api/v1/qr-codes/${code.uuid}`)[1];
    console.log(
      `save round trip: ${saveMs.toFixed(1)} ms in the page, ${save.serverMs.toFixed(1)} ms of it in the server`,
    );
    expect(saveMs - save.serverMs).toBeLessThan(200);
    const saved = JSON.parse(save.body);
    expect(Object.keys(saved)).toEqual(["qr_url", "style", "svg", "expected_revision"]);
    expect(saved).toMatchObject({ qr_url: "https://example.com/autumn", expected_revision: 2 });
    expect((await decodeSvg(Buffer.from(saved.svg))).toString()).toBe(code.public_url);
    expect(code.qr_url).toBe("https://example.com/autumn");

    // Someone changes the code elsewhere: the save meets a conflict and shows what is stored.
    Object.assign(code, { title: "Changed", qr_url: "https://example.com/elsewhere", revision: 9 });
    await program.session.type(`${field("Destination")}/input`, "-mine");
    await program.session.click(inspectorButton("Save destination"));
    await program.waitFor(`document.querySelector(".inspector .error-line")`);
    expect(await text(program, "//aside[@class='inspector']//p[@class='error-line']")).toMatch(
      /^This code changed in Vantlex since you last opened it\./,
    );
    expect(JSON.parse(server.sent("PUT", `/api/v1/qr-codes/${code.uuid}`)[2].body)).toMatchObject({
      qr_url: "https://example.com/autumn-mine",
      expected_revision: 3,
    });
    await program.waitFor(
      `document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null)
        .singleNodeValue?.value === "https://example.com/elsewhere"`.replace(
        "arguments[0]",
        JSON.stringify(`${field("Destination")}/input`),
      ),
    );

    // A service that answers 503, then one that drops the connection.
    for (const [mode, message] of [
      ["unavailable", "Vantlex could not answer. Try again in a moment."],
      ["drop", "Vantlex could not be reached. The rest of the app works offline."],
    ] as const) {
      server.mode = mode;
      await program.session.click(inspectorButton("Save destination"));
      await program.waitFor(
        `document.querySelector(".inspector .error-line")?.textContent === ${JSON.stringify(message)}`,
      );
    }
    server.mode = "normal";
    await program.session.click(inspectorButton("Save destination"));
    await vi.waitFor(() => expect(code.revision).toBe(10), { timeout: 10_000 });
    expect(code.qr_url).toBe("https://example.com/elsewhere");
    await program.waitFor(`!document.querySelector(".inspector .error-line")`);

    // Sign-out revokes the token at the server and forgets it here.
    await program.session.click("button[aria-label='Settings']");
    await program.session.click(`${settings}//button[normalize-space()='Disconnect']`);
    await program.waitFor(`document.querySelector(".cloud-pitch")`);
    const [revoke] = server.sent("DELETE", "/api/v1/tokens/1");
    expect(revoke.headers).toMatchObject({
      authorization: `Bearer ${token}`,
      accept: "application/json",
    });
    expect(server.tokens.size).toBe(0);
    expect(await keyringToken()).toBeNull();
    expect(
      await program.session.execute(
        "return Object.keys(localStorage).filter((k) => k.startsWith('vey.vantlex'));",
      ),
    ).toEqual([]);
  });

  it("stays signed out when no keyring answers, and keeps the token out of every file", async () => {
    program = await startOnCloudKind(undefined, {
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus",
    });
    await program.session.click("button[aria-label='Settings']");
    await program.session.type(`${settings}//input[@type='email']`, server.email);
    await program.session.type(`${settings}//input[@type='password']`, server.password);
    await program.session.click(`${settings}//button[normalize-space()='Connect']`);
    await program.waitFor(`document.querySelector("dialog[open] .error-line")`);
    // The keyring's refusal carries none of the service's codes, so it reads as unreachable.
    expect(await text(program, `${settings}//p[@class='error-line']`)).toBe(
      "Vantlex could not be reached. The rest of the app works offline.",
    );
    expect(server.sent("POST", "/api/v1/auth/login")).toHaveLength(1);
    expect(server.sent("GET", "/api/v1/qr-codes")).toEqual([]);
    expect(await text(program, `${settings}//input[@type='email']/@value`)).toBe(server.email);
    await closeSettings(program);
    await program.waitFor("document.querySelector('.cloud-pitch')");
    const token = server.tokens.get(1)!;
    const stored = await program.session.execute<Record<string, string>>(
      "return Object.fromEntries(Object.entries(localStorage));",
    );
    expect(Object.keys(stored).filter((key) => key.startsWith("vey.vantlex"))).toEqual([]);
    expect(Object.values(stored).filter((value) => value.includes(token))).toEqual([]);
    await program.session.closeWindow().catch(() => {});
    await program.exited;
    expect(program.stderr).not.toContain(token);
    expect(await filesHolding(program.dataHome, token)).toEqual([]);
  });
});
