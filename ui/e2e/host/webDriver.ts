import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { createServer } from "node:net";

/** A port that was free a moment ago on 127.0.0.1. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => resolve(typeof address === "object" && address ? address.port : 0));
    });
  });
}

export class WebDriverError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(`${code}: ${message}`);
    this.code = code;
  }
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Debian's WebKitWebDriver attached to a running program's inspector server. */
export class WebDriver {
  private readonly process: ChildProcess;
  private readonly base: string;

  private constructor(child: ChildProcess, base: string) {
    this.process = child;
    this.base = base;
  }

  /** Starts the driver for the program whose inspector server listens on `target`. */
  static async attach(target: string): Promise<WebDriver> {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, `--target=${target}`], {
      stdio: "ignore",
    });
    const driver = new WebDriver(child, `http://127.0.0.1:${port}`);
    await driver.waitUntilReady();
    return driver;
  }

  private async waitUntilReady(): Promise<void> {
    for (let attempt = 0; attempt < 100; attempt++) {
      try {
        const response = await fetch(`${this.base}/status`);
        if (response.ok) return;
      } catch {
        // not listening yet
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("WebKitWebDriver did not start");
  }

  /**
   * One command; a driver that gives no answer within 45 s fails the command by name, so that a
   * stuck program shows where it stuck instead of running into the test's time limit.
   */
  async command<T>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(45_000),
    }).catch((failure: unknown) => {
      throw new Error(`WebDriver ${method} ${path} gave no answer: ${String(failure)}`);
    });
    const { value } = (await response.json()) as { value: unknown };
    if (!response.ok) {
      const failure = value as { error?: string; message?: string };
      throw new WebDriverError(failure.error ?? "unknown error", failure.message ?? "");
    }
    return value as T;
  }

  /** Opens a session on the program's one web view, retrying while the program starts. */
  async newSession(): Promise<Session> {
    let lastError: unknown;
    for (let attempt = 0; attempt < 100; attempt++) {
      try {
        const { sessionId } = await this.command<{ sessionId: string }>("POST", "/session", {
          capabilities: { alwaysMatch: {} },
        });
        return new Session(this, sessionId);
      } catch (error) {
        lastError = error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    throw lastError;
  }

  async stop(): Promise<void> {
    if (this.process.exitCode !== null) return;
    const exited = new Promise((resolve) => this.process.once("exit", resolve));
    this.process.kill();
    await exited;
  }
}

/** One WebDriver session: the commands the host tests use. */
export class Session {
  private readonly driver: WebDriver;
  readonly id: string;

  constructor(driver: WebDriver, id: string) {
    this.driver = driver;
    this.id = id;
  }

  private command<T>(method: string, path: string, body?: unknown): Promise<T> {
    return this.driver.command<T>(method, `/session/${this.id}${path}`, body);
  }

  title(): Promise<string> {
    return this.command("GET", "/title");
  }

  url(): Promise<string> {
    return this.command("GET", "/url");
  }

  windowRect(): Promise<Rect> {
    return this.command("GET", "/window/rect");
  }

  setWindowRect(rect: Partial<Rect>): Promise<Rect> {
    return this.command("POST", "/window/rect", rect);
  }

  /** Runs `script` (a function body; `arguments` holds `args`) in the page. */
  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.command("POST", "/execute/sync", { script, args });
  }

  /** Runs an async function body; the promise it returns gives the result. */
  executeAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async () => { ${body} })().then(done, (error) => done({ rejected: String(error) }));`;
    return this.command("POST", "/execute/async", { script, args });
  }

  /** Calls the host through the page's entry point: its answer, or {rejected: text}. */
  invoke<T>(service: string, operation: string, args: unknown = {}): Promise<T> {
    return this.executeAsync<T>(
      "return await window.__veyHost.invoke(arguments[0], arguments[1], arguments[2]);",
      service,
      operation,
      args,
    );
  }

  /** The element that a CSS selector (or, starting with "/", an XPath) finds. */
  async findElement(selector: string): Promise<string> {
    const found = await this.command<Record<string, string>>("POST", "/element", {
      using: selector.startsWith("/") ? "xpath" : "css selector",
      value: selector,
    });
    return Object.values(found)[0];
  }

  async click(selector: string): Promise<void> {
    const element = await this.findElement(selector);
    await this.command("POST", `/element/${element}/click`, {});
  }

  async type(selector: string, text: string): Promise<void> {
    const element = await this.findElement(selector);
    await this.command("POST", `/element/${element}/value`, { text });
  }

  closeWindow(): Promise<unknown> {
    return this.command("DELETE", "/window");
  }

  delete(): Promise<unknown> {
    return this.command("DELETE", "");
  }
}
