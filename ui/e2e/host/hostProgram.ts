import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { windowImage } from "./desktop.ts";
import { freePort, WebDriver } from "./webDriver.ts";
import type { Session } from "./webDriver.ts";

/** The program built with automation allowed (`cmake --preset automation`). */
export const hostBinary =
  process.env.VEY_HOST_BINARY ??
  fileURLToPath(new URL("../../../build/automation/vey", import.meta.url));

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | null;
  stderr: string;
}

/**
 * One run of the real program with its own data folder, its inspector server on a free port
 * (the engine reads WEBKIT_INSPECTOR_SERVER) and a WebDriver session on its web view.
 */
export class HostProgram {
  private driver: WebDriver | undefined;
  session!: Session;
  stderr = "";
  readonly exited: Promise<Exit>;

  readonly child: ChildProcess;
  readonly dataHome: string;
  readonly inspector: string;

  private constructor(child: ChildProcess, dataHome: string, inspector: string) {
    this.child = child;
    this.dataHome = dataHome;
    this.inspector = inspector;
    child.stderr?.on("data", (chunk: Buffer) => (this.stderr += chunk.toString()));
    this.exited = new Promise((resolve) =>
      child.once("exit", (code, signal) => resolve({ code, signal, stderr: this.stderr })),
    );
  }

  /**
   * Starts the program (`binary`, by default the automation build); `dataHome` is reused when
   * given (a second run on the same profile); `env` adds to the environment.
   */
  static async start(
    options: { dataHome?: string; args?: string[]; binary?: string; env?: NodeJS.ProcessEnv } = {},
  ): Promise<HostProgram> {
    const dataHome = options.dataHome ?? (await mkdtemp(join(tmpdir(), "vey-host-")));
    const inspector = `127.0.0.1:${await freePort()}`;
    const child = spawn(options.binary ?? hostBinary, options.args ?? [], {
      env: {
        ...process.env,
        ...options.env,
        XDG_DATA_HOME: dataHome,
        WEBKIT_INSPECTOR_SERVER: inspector,
        // The file chooser keeps its settings through GSettings; no desktop session runs here.
        GSETTINGS_BACKEND: "memory",
      },
      stdio: ["ignore", "ignore", "pipe"],
    });
    const program = new HostProgram(child, dataHome, inspector);
    // A program that ends during start-up (no display, a failed set-up) would leave the driver
    // waiting for a page that never comes; the start fails at once with what it printed.
    const connected = program.connect().then(() => undefined);
    const early = await Promise.race([connected, program.exited]);
    if (early) {
      connected.catch(() => {});
      await program.driver?.stop();
      throw new Error(
        `the program ended while starting (code ${early.code}, signal ${early.signal}): ${early.stderr}`,
      );
    }
    return program;
  }

  /** (Re)attaches a driver and a session to whatever process now serves the inspector port. */
  async connect(): Promise<Session> {
    await this.driver?.stop();
    this.driver = await WebDriver.attach(this.inspector);
    this.session = await this.driver.newSession();
    await this.waitFor("document.readyState === 'complete' && !!document.querySelector('#root')");
    return this.session;
  }

  /** Waits until the expression is true in the page. */
  async waitFor(expression: string, timeoutMs = 30_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.session.execute<boolean>(`return !!(${expression});`)) return;
      } catch {
        // the page may be loading
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  /**
   * A PNG of the program's window as the display shows it, once the page has painted its latest
   * changes. Taken from the display, not through the driver: the engine's own snapshot never
   * answers where the page is painted on the CPU.
   */
  async screenshot(): Promise<Buffer> {
    await this.session.executeAsync(
      "await new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(painted))); return true;",
    );
    await new Promise((resolve) => setTimeout(resolve, 100));
    return windowImage(this.child.pid!);
  }

  /** Ends the driver and the program (if still running); keeps the data folder when asked. */
  async stop(options: { keepData?: boolean } = {}): Promise<void> {
    await this.driver?.stop();
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill();
    // A program that does not end on SIGTERM is a fault of its own: it is killed, and the stop
    // fails with what it printed, rather than the test running into its time limit.
    let timer: NodeJS.Timeout | undefined;
    const ended = await Promise.race([
      this.exited.then(() => true),
      new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), 15_000))),
    ]);
    clearTimeout(timer);
    if (!ended) {
      this.child.kill("SIGKILL");
      await this.exited;
    }
    // The engine's helper processes outlive the program by a moment and may still be writing
    // their profile files into the folder while it is removed.
    if (!options.keepData)
      await rm(this.dataHome, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    if (!ended)
      throw new Error(`the program did not end within 15 s of SIGTERM; stderr: ${this.stderr}`);
  }
}
