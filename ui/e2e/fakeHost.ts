import type { BrowserContext, Page } from "playwright-core";

/** How the fake host answers. */
export interface FakeHostOptions {
  /** The save dialog's answer: a path, or null as when the user cancels. */
  savePath?: string | null;
  /** The open dialog's answer when a file is asked for: a path, or null (cancelled). */
  openPath?: string | null;
  /** The open dialog's answer when a folder is asked for: a path, or null (cancelled). */
  folderPath?: string | null;
  /**
   * Files the file service's read-text answers with, by path (text is taken as its UTF-8 bytes).
   * A write that succeeds adds or replaces its file here, so what was saved can be read back.
   */
  files?: Record<string, string | Uint8Array>;
  /** When set, the file service's write fails with this error text. */
  writeError?: string;
  /** The updater's check answer: null (no update) or an update record. */
  update?: { rid: number; version: string; body: string | null } | null;
}

/** What the page holds: the options with every file's bytes in base64. */
type PageOptions = Omit<FakeHostOptions, "files"> & { files: Record<string, string> };

/** One host call, or one step of the page's rasterisation, in the order they happened. */
export type HostEvent =
  | {
      type: "call";
      service: string;
      operation: string;
      /** The JSON arguments, when the body was not raw bytes. */
      args?: unknown;
      /** The raw body in base64, when it was bytes. */
      bytes?: string;
      headers: Record<string, string> | null;
      /** The page's `performance.now()` when the call was made. */
      time: number;
    }
  | { type: "raster"; step: "createObjectURL" | "getContext" | "toBlob" };

type CallEvent = Extract<HostEvent, { type: "call" }>;

interface FakeHostWindow {
  __veyEvents: HostEvent[];
}

/**
 * Installs `window.__veyHost` before any page script, as the real host does, and records every
 * call together with the page's canvas and object-URL use. The function runs inside the page, so
 * it refers to nothing outside itself.
 */
function fakeHost(options: PageOptions) {
  const events: HostEvent[] = [];
  const page = window as unknown as FakeHostWindow;
  page.__veyEvents = events;

  const base64 = (bytes: Uint8Array) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };

  const createObjectURL = URL.createObjectURL.bind(URL);
  URL.createObjectURL = (object: Blob | MediaSource) => {
    events.push({ type: "raster", step: "createObjectURL" });
    return createObjectURL(object);
  };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (
    this: HTMLCanvasElement,
    ...args: Parameters<typeof getContext>
  ) {
    events.push({ type: "raster", step: "getContext" });
    return getContext.apply(this, args);
  } as typeof getContext;
  const toBlob = HTMLCanvasElement.prototype.toBlob;
  HTMLCanvasElement.prototype.toBlob = function (
    this: HTMLCanvasElement,
    ...args: Parameters<typeof toBlob>
  ) {
    events.push({ type: "raster", step: "toBlob" });
    return toBlob.apply(this, args);
  };

  const fromBase64 = (text: string) => Uint8Array.from(atob(text), (char) => char.charCodeAt(0));

  // Pieces are joined with "/", added only where a piece does not already end with one.
  const joinPaths = (paths: string[]) =>
    paths.reduce(
      (joined, piece) =>
        joined === "" || joined.endsWith("/") ? joined + piece : `${joined}/${piece}`,
      "",
    );

  const answer = (call: CallEvent): Promise<unknown> => {
    const args = call.args as Record<string, unknown>;
    switch (`${call.service} ${call.operation}`) {
      case "dialog save":
        return Promise.resolve(options.savePath ?? null);
      case "dialog open": {
        const wanted = args.options as { directory?: boolean };
        return Promise.resolve((wanted.directory ? options.folderPath : options.openPath) ?? null);
      }
      case "path join":
        return Promise.resolve(joinPaths(args.paths as string[]));
      case "fs read-text": {
        const file = options.files[args.path as string];
        if (file === undefined) return Promise.reject(`failed to read file: ${String(args.path)}`);
        return Promise.resolve(fromBase64(file).buffer);
      }
      case "fs write": {
        if (options.writeError !== undefined) return Promise.reject(options.writeError);
        if (call.bytes !== undefined && call.headers?.path) {
          options.files[decodeURIComponent(call.headers.path)] = call.bytes;
        }
        return Promise.resolve(null);
      }
      case "updater check":
        return Promise.resolve(
          options.update
            ? { currentVersion: "0.5.0", date: null, rawJson: {}, ...options.update }
            : null,
        );
      default:
        return Promise.reject(`Command ${call.service}|${call.operation} not found`);
    }
  };

  const host = {
    invoke(
      service: string,
      operation: string,
      body: Record<string, unknown> | Uint8Array,
      headers?: Record<string, string>,
    ) {
      const time = performance.now();
      const event: CallEvent = { type: "call", service, operation, headers: headers ?? null, time };
      if (body instanceof Uint8Array) event.bytes = base64(body);
      else event.args = JSON.parse(JSON.stringify(body));
      events.push(event);
      return answer(event);
    },
    listen() {},
    unlisten() {},
  };
  Object.defineProperty(window, "__veyHost", { value: Object.freeze(host) });
}

const filesInBase64 = (files: FakeHostOptions["files"] = {}) =>
  Object.fromEntries(
    Object.entries(files).map(([path, bytes]) => [path, Buffer.from(bytes).toString("base64")]),
  );

export async function installFakeHost(
  context: BrowserContext,
  options: FakeHostOptions,
): Promise<void> {
  await context.addInitScript(fakeHost, { ...options, files: filesInBase64(options.files) });
}

export async function hostEvents(page: Page): Promise<HostEvent[]> {
  return page.evaluate(() => (window as unknown as FakeHostWindow).__veyEvents);
}

/** The calls of one service operation, in order. */
export async function hostCalls(page: Page, service: string, operation: string) {
  const events = await hostEvents(page);
  return events.filter(
    (event): event is CallEvent =>
      event.type === "call" && event.service === service && event.operation === operation,
  );
}

/** The files written, in the order of the writes: the path, the bytes and the time of the call. */
export async function hostWrites(page: Page) {
  const writes = await hostCalls(page, "fs", "write");
  return writes.map((write) => ({
    path: decodeURIComponent(write.headers?.path ?? ""),
    bytes: Buffer.from(write.bytes ?? "", "base64"),
    time: write.time,
  }));
}

/** How many calls of one service operation were made so far, without fetching their bodies. */
export async function hostCallCount(page: Page, service: string, operation: string) {
  return page.evaluate(
    ([service, operation]) =>
      (window as unknown as FakeHostWindow).__veyEvents.filter(
        (event) =>
          event.type === "call" && event.service === service && event.operation === operation,
      ).length,
    [service, operation] as const,
  );
}
