import type { BrowserContext, Page } from "playwright-core";

/** How the fake host answers. */
export interface FakeHostOptions {
  /** The save dialog's answer: a path, or null as when the user cancels. */
  savePath?: string | null;
  /** When set, the file service's write fails with this error text. */
  writeError?: string;
  /** The updater's check answer: null (no update) or an update record. */
  update?: { rid: number; version: string; body: string | null } | null;
}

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
    }
  | { type: "raster"; step: "createObjectURL" | "getContext" | "toBlob" };

interface FakeHostWindow {
  __veyEvents: HostEvent[];
}

/**
 * Installs `window.__veyHost` before any page script, as the real host does, and records every
 * call together with the page's canvas and object-URL use. The function runs inside the page, so
 * it refers to nothing outside itself.
 */
function fakeHost(options: FakeHostOptions) {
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

  const answer = (service: string, operation: string): Promise<unknown> => {
    switch (`${service} ${operation}`) {
      case "dialog save":
        return Promise.resolve(options.savePath ?? null);
      case "fs write":
        return options.writeError === undefined
          ? Promise.resolve(null)
          : Promise.reject(options.writeError);
      case "updater check":
        return Promise.resolve(
          options.update
            ? { currentVersion: "0.5.0", date: null, rawJson: {}, ...options.update }
            : null,
        );
      default:
        return Promise.reject(`Command ${service}|${operation} not found`);
    }
  };

  const host = {
    invoke(
      service: string,
      operation: string,
      body: Record<string, unknown> | Uint8Array,
      headers?: Record<string, string>,
    ) {
      const event: HostEvent = { type: "call", service, operation, headers: headers ?? null };
      if (body instanceof Uint8Array) event.bytes = base64(body);
      else event.args = JSON.parse(JSON.stringify(body));
      events.push(event);
      return answer(service, operation);
    },
    listen() {},
    unlisten() {},
  };
  Object.defineProperty(window, "__veyHost", { value: Object.freeze(host) });
}

export async function installFakeHost(
  context: BrowserContext,
  options: FakeHostOptions,
): Promise<void> {
  await context.addInitScript(fakeHost, options);
}

export async function hostEvents(page: Page): Promise<HostEvent[]> {
  return page.evaluate(() => (window as unknown as FakeHostWindow).__veyEvents);
}

/** The calls of one service operation, in order. */
export async function hostCalls(page: Page, service: string, operation: string) {
  const events = await hostEvents(page);
  return events.filter(
    (event): event is Extract<HostEvent, { type: "call" }> =>
      event.type === "call" && event.service === service && event.operation === operation,
  );
}
