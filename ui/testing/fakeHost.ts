import type { UpdateRecord } from "../bridge/checkUpdate.ts";
import type { DownloadEvent } from "../bridge/downloadAndInstall.ts";
import type { VeyHost } from "../bridge/hostEntry.ts";

/** One call as the host received it. */
export interface HostCall {
  service: string;
  operation: string;
  body: Record<string, unknown> | Uint8Array;
  headers: Record<string, string> | undefined;
}

/** A service and one of its operations, as in "dialog save". */
export type OperationKey = `${string} ${string}`;

/**
 * Answers one call: with a value or a promise of one; throwing or rejecting with a string plays
 * the host's error text. `scripted` gives the answer the script would give (or the failure of an
 * operation the fake does not offer), for a handler that changes only some calls.
 */
export type Handler = (call: HostCall, scripted: () => unknown) => unknown;

export type HandlerTable = Partial<Record<OperationKey, Handler>>;

/**
 * What the fake host answers by itself, as plain data so that it can travel into a browser page.
 * - "dialog save" answers `savePath`; "dialog open" answers `folderPath` when a folder is asked
 *   for, else `openPath`; unset means null, as when the user cancels.
 * - "fs read-text" answers the bytes of `files[path]`; "fs write" stores its bytes there, so that
 *   what was saved can be read back, or fails with `writeError` when that is set.
 * - "path join" joins the pieces with "/", added only where a piece does not end with one.
 * - "updater check" answers null, or a record made from `update`.
 * - "credentials get", "set" and "remove" work on `secrets` by key, as the keyring would; "set"
 *   fails with `secretError` when that is set.
 * - "updater download-and-install" sends `downloadEvents` over its channel, then its end mark,
 *   and fails with `downloadError` when that is set, else answers null.
 * - "process restart" fails with `restartError` when that is set, else answers null.
 * Every other operation fails as the host fails an operation it does not offer.
 */
export interface FakeHostScript {
  savePath?: string | null;
  openPath?: string | null;
  folderPath?: string | null;
  files?: Record<string, Uint8Array>;
  writeError?: string;
  update?: (Pick<UpdateRecord, "rid" | "version" | "body"> & Partial<UpdateRecord>) | null;
  secrets?: Record<string, string>;
  secretError?: string;
  downloadEvents?: DownloadEvent[];
  downloadError?: string;
  restartError?: string;
}

export interface FakeHostOptions {
  script?: FakeHostScript;
  /** Answers in place of the script's, by operation. */
  handlers?: HandlerTable;
  /** Hears every call as it arrives, before it is answered. */
  onCall?: (call: HostCall) => void;
}

export interface FakeHost {
  /** The object to install as `window.__veyHost`. */
  entry: VeyHost;
  /** Every call, in the order received. */
  calls: HostCall[];
  /** The script, without its files and secrets; a change applies to the calls after it. */
  script: Omit<FakeHostScript, "files" | "secrets">;
  /** The keyring's secrets by key: the script's, then every one set and not removed. */
  secrets: Map<string, string>;
  /** The files by path: the script's, then every one written. */
  files: Map<string, Uint8Array>;
  /** The handlers registered by `listen` and not yet removed, by channel id. */
  listeners: Map<number, (index: number, message: unknown) => void>;
  /** Sends message `index` of channel `id`, as the host would. */
  send(id: number, index: number, message: unknown): void;
  /** Answers the operation with `handler` from now on; undefined gives it back to the script. */
  handle(operation: OperationKey, handler: Handler | undefined): void;
  /**
   * From now on holds the answers of the calls that `which` picks (all by default) until the
   * returned function is called. The calls themselves take effect when they arrive.
   */
  hold(which?: (call: HostCall) => boolean): () => void;
}

/**
 * A stand-in for the host's entry point, for the tests of every layer. The browser tests inject it
 * into the page by its source text, so this function refers to nothing outside itself.
 */
export function createFakeHost(options: FakeHostOptions = {}): FakeHost {
  const { files: scriptFiles = {}, secrets: scriptSecrets = {}, ...script } = options.script ?? {};
  const files = new Map(Object.entries(scriptFiles));
  const secrets = new Map(Object.entries(scriptSecrets));
  const handlers: HandlerTable = { ...options.handlers };
  const calls: HostCall[] = [];
  const listeners = new Map<number, (index: number, message: unknown) => void>();
  let gate: Promise<void> = Promise.resolve();
  let holding: (call: HostCall) => boolean = () => false;

  const copy = (bytes: ArrayBufferView) =>
    new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice();
  const joinPaths = (paths: string[]) =>
    paths.reduce(
      (joined, piece) =>
        joined === "" || joined.endsWith("/") ? joined + piece : `${joined}/${piece}`,
      "",
    );
  const args = (call: HostCall) => call.body as Record<string, never>;

  const scripted: Record<string, (call: HostCall) => unknown> = {
    "dialog save": () => script.savePath ?? null,
    "dialog open": (call) =>
      ((args(call).options as { directory?: boolean } | undefined)?.directory
        ? script.folderPath
        : script.openPath) ?? null,
    "path join": (call) => joinPaths(args(call).paths),
    "fs read-text": (call) => {
      const path: string = args(call).path;
      const bytes = files.get(path);
      if (bytes === undefined) {
        throw `failed to read file as text at path: ${path} with error: No such file or directory (os error 2)`;
      }
      return copy(bytes).buffer;
    },
    "fs write": (call) => {
      if (script.writeError !== undefined) throw script.writeError;
      const path = call.headers?.path;
      if (ArrayBuffer.isView(call.body) && path)
        files.set(decodeURIComponent(path), copy(call.body));
      return null;
    },
    "credentials get": (call) => secrets.get(args(call).key) ?? null,
    "credentials set": (call) => {
      if (script.secretError !== undefined) throw script.secretError;
      secrets.set(args(call).key, args(call).secret);
      return null;
    },
    "credentials remove": (call) => {
      secrets.delete(args(call).key);
      return null;
    },
    "updater check": () =>
      script.update ? { currentVersion: "0.5.0", date: null, rawJson: {}, ...script.update } : null,
    "updater download-and-install": (call) => {
      const channel = (args(call).onEvent as { __channel?: number } | undefined)?.__channel;
      const events = script.downloadEvents ?? [];
      const listener = channel === undefined ? undefined : listeners.get(channel);
      events.forEach((event, index) => listener?.(index, event));
      listener?.(events.length, { __end: true });
      if (script.downloadError !== undefined) throw script.downloadError;
      return null;
    },
    "process restart": () => {
      if (script.restartError !== undefined) throw script.restartError;
      return null;
    },
  };

  function answer(call: HostCall): unknown {
    const key = `${call.service} ${call.operation}` as const;
    const fromScript = () => {
      const own = scripted[key];
      if (own === undefined) throw `Command ${call.service}.${call.operation} not found`;
      return own(call);
    };
    const handler = handlers[key];
    return handler ? handler(call, fromScript) : fromScript();
  }

  const entry: VeyHost = {
    async invoke(service, operation, body, headers) {
      const call: HostCall = { service, operation, body, headers };
      calls.push(call);
      options.onCall?.(call);
      const held = holding(call) ? gate : undefined;
      let outcome: Promise<unknown>;
      try {
        outcome = Promise.resolve(answer(call));
      } catch (error) {
        outcome = Promise.reject(error);
      }
      // Held, a failure must not count as unhandled before it is delivered.
      outcome.catch(() => undefined);
      await held;
      return outcome;
    },
    listen: (id, handler) => void listeners.set(id, handler),
    unlisten: (id) => void listeners.delete(id),
  };

  return {
    entry,
    calls,
    script,
    files,
    secrets,
    listeners,
    send: (id, index, message) => listeners.get(id)?.(index, message),
    handle(operation, handler) {
      if (handler) handlers[operation] = handler;
      else delete handlers[operation];
    },
    hold(which = () => true) {
      let release!: () => void;
      gate = new Promise((resolve) => (release = resolve));
      holding = which;
      return () => {
        holding = () => false;
        release();
      };
    },
  };
}

export interface InstalledFakeHost extends FakeHost {
  /** Takes the fake away again. */
  remove(): void;
}

/** Installs a fake host as the page's entry point, for the Vitest layers (node and jsdom). */
export function installFakeHost(options: FakeHostOptions = {}): InstalledFakeHost {
  const fake = createFakeHost(options);
  const global = globalThis as { __veyHost?: VeyHost };
  global.__veyHost = fake.entry;
  return { ...fake, remove: () => void delete global.__veyHost };
}
