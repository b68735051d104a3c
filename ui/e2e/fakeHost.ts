import type { BrowserContext, Page } from "playwright-core";
import { createFakeHost } from "../testing/fakeHost.ts";
import type { FakeHostScript, HostCall } from "../testing/fakeHost.ts";

/** How the fake host answers: its script, with files given as text (taken as UTF-8) or bytes. */
export type FakeHostOptions = Omit<FakeHostScript, "files"> & {
  files?: Record<string, string | Uint8Array>;
};

/** What travels into the page: the script with every file's bytes in base64. */
type PageScript = Omit<FakeHostScript, "files"> & { files: Record<string, string> };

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
 * Runs inside the page before any page script, with the fake host's own function: installs it
 * as `window.__veyHost`, frozen as the real host's entry is, and records every call together with
 * the page's canvas and object-URL use. It refers to nothing outside itself.
 */
function inPage(create: typeof createFakeHost, script: PageScript) {
  const events: HostEvent[] = [];
  (window as unknown as FakeHostWindow).__veyEvents = events;

  const base64 = (bytes: Uint8Array) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const fromBase64 = (text: string) => Uint8Array.from(atob(text), (char) => char.charCodeAt(0));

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

  const record = (call: HostCall) => {
    const { service, operation } = call;
    const time = performance.now();
    const event: CallEvent = {
      type: "call",
      service,
      operation,
      headers: call.headers ?? null,
      time,
    };
    if (ArrayBuffer.isView(call.body)) event.bytes = base64(call.body);
    else event.args = JSON.parse(JSON.stringify(call.body));
    events.push(event);
  };
  const files = Object.fromEntries(
    Object.entries(script.files).map(([path, bytes]) => [path, fromBase64(bytes)]),
  );
  const host = create({ script: { ...script, files }, onCall: record });
  Object.defineProperty(window, "__veyHost", { value: Object.freeze(host.entry) });
}

const filesInBase64 = (files: FakeHostOptions["files"] = {}) =>
  Object.fromEntries(
    Object.entries(files).map(([path, bytes]) => [path, Buffer.from(bytes).toString("base64")]),
  );

/** Gives every page of the context the fake host, as the real host gives its pages their entry. */
export async function installFakeHost(
  context: BrowserContext,
  options: FakeHostOptions,
): Promise<void> {
  const script: PageScript = { ...options, files: filesInBase64(options.files) };
  await context.addInitScript({
    content: `(${inPage.toString()})(${createFakeHost.toString()}, ${JSON.stringify(script)});`,
  });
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
