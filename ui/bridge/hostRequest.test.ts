import { afterEach, describe, expect, it } from "vitest";
import { hostRequest, missingBodyBytes } from "./hostRequest.ts";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { Handler, HandlerTable, InstalledFakeHost } from "../testing/fakeHost.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

const url = "https://vantlex.com/api/v1/qr-codes";
const head = {
  status: 201,
  statusText: "Created",
  url: "https://vantlex.com/api/v1/qr-codes/1",
  headers: [
    ["Content-Type", "application/json"],
    ["Set-Cookie", "a=1"],
    ["Set-Cookie", "b=2"],
  ],
  rid: 8,
};

/** A read-body answer: the bytes, then 1 at the end of the body or 0 before it. */
const chunk = (text: string, end: boolean) =>
  new Uint8Array([...new TextEncoder().encode(text), end ? 1 : 0]).buffer;

/** A host whose HTTP service answers start with 7, send with `head` and reads with `chunks`. */
function serviceHost(chunks: ArrayBuffer[], overrides: Record<string, Handler> = {}) {
  const reads = [...chunks];
  const handlers: HandlerTable = {
    "http start": () => 7,
    "http send": () => head,
    "http read-body": () => reads.shift(),
    "http cancel": () => null,
    "http cancel-body": () => null,
  };
  for (const [operation, handler] of Object.entries(overrides)) {
    handlers[`http ${operation}`] = handler;
  }
  return installFakeHost({ handlers });
}

const operations = () => host.calls.map((call) => call.operation);

describe("hostRequest", () => {
  it("starts, sends and reads the body chunk by chunk up to its end mark", async () => {
    host = serviceHost([chunk('{"qr_', false), chunk("", false), chunk('code":1}', true)]);
    const { readBody, ...reply } = await hostRequest(url);
    expect({ ...reply, body: await readBody() }).toEqual({
      status: 201,
      statusText: "Created",
      url: "https://vantlex.com/api/v1/qr-codes/1",
      ok: true,
      headers: head.headers,
      body: new TextEncoder().encode('{"qr_code":1}'),
    });
    expect(host.calls).toEqual([
      {
        service: "http",
        operation: "start",
        body: { method: "GET", url, headers: [] },
        headers: undefined,
      },
      { service: "http", operation: "send", body: { rid: 7 }, headers: undefined },
      ...[1, 2, 3].map(() => ({
        service: "http",
        operation: "read-body",
        body: { rid: 8 },
        headers: undefined,
      })),
    ]);
  });

  it.each([
    ["a 2xx reply", 200, true],
    ["a 299 reply", 299, true],
    ["a redirect the host did not follow", 304, false],
    ["an error reply", 401, false],
  ])("tells whether the status is ok: %s", async (_, status, ok) => {
    host = serviceHost([chunk("", true)], { send: () => ({ ...head, status }) });
    const reply = await hostRequest(url);
    expect(reply.ok).toBe(ok);
    expect(await reply.readBody()).toEqual(new Uint8Array());
  });

  it.each([
    ["a text, as UTF-8", '{"title":"Café"}', new TextEncoder().encode('{"title":"Café"}')],
    ["bytes, unchanged", new Uint8Array([0, 255, 10]), new Uint8Array([0, 255, 10])],
    ["an empty text, as an empty body", "", new Uint8Array()],
  ])("sends a body raw with the other arguments as header values: %s", async (_, body, bytes) => {
    host = serviceHost([chunk("", true)]);
    await hostRequest(url, {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body,
    });
    expect(host.calls[0]).toEqual({
      service: "http",
      operation: "start",
      body: bytes,
      headers: { method: "PUT", url, headers: '[["Content-Type","application/json"]]' },
    });
  });

  it.each([
    ["a record", { Accept: "application/json", Authorization: "Bearer t" }],
    [
      "a list of pairs",
      [
        ["Accept", "application/json"],
        ["Authorization", "Bearer t"],
      ] as [string, string][],
    ],
  ])("passes the headers as name and value pairs: %s", async (_, headers) => {
    host = serviceHost([chunk("", true)]);
    await hostRequest(url, { method: "DELETE", headers, body: null });
    expect(host.calls[0].body).toEqual({
      method: "DELETE",
      url,
      headers: [
        ["Accept", "application/json"],
        ["Authorization", "Bearer t"],
      ],
    });
  });

  it.each([
    ["start", "url not allowed on the configured scope: https://evil.example/", ["start"]],
    ["send", "request to https://vantlex.com/ failed: Could not resolve host", ["start", "send"]],
    ["read-body", "reading the response body failed", ["start", "send", "read-body"]],
  ])(
    "rejects with the host's text when %s fails, and goes no further",
    async (operation, text, made) => {
      host = serviceHost([chunk("", true)], {
        [operation]: () => Promise.reject(text),
      });
      await expect(hostRequest(url).then((reply) => reply.readBody())).rejects.toBe(text);
      expect(operations()).toEqual(made);
    },
  );

  it("rejects an answer of read-body that holds no bytes", async () => {
    host = serviceHost([], { "read-body": () => null });
    await expect(hostRequest(url).then((reply) => reply.readBody())).rejects.toBe(missingBodyBytes);
  });

  it("makes no call for a signal that has already aborted", async () => {
    host = serviceHost([chunk("", true)]);
    await expect(hostRequest(url, { signal: AbortSignal.abort() })).rejects.toMatchObject({
      name: "AbortError",
    });
    expect(host.calls).toEqual([]);
  });

  it.each([
    ["the reply's head", "send", "cancel", 7],
    ["the body", "read-body", "cancel-body", 8],
  ])("cancels a request aborted while waiting for %s", async (_, waiting, cancel, rid) => {
    let fail: (text: string) => void = () => undefined;
    let entered: () => void = () => undefined;
    const waitingNow = new Promise<void>((resolve) => (entered = resolve));
    host = serviceHost([], {
      [waiting]: () =>
        new Promise((_, reject) => {
          fail = reject;
          entered();
        }),
      [cancel]: () => {
        fail("request canceled");
        return null;
      },
    });
    const controller = new AbortController();
    const fetching = hostRequest(url, { signal: controller.signal }).then((reply) =>
      reply.readBody(),
    );
    await waitingNow;
    controller.abort();
    await expect(fetching).rejects.toMatchObject({ name: "AbortError" });
    expect(host.calls.at(-1)).toEqual({
      service: "http",
      operation: cancel,
      body: { rid },
      headers: undefined,
    });
  });

  it("resolves with the head before any read; a body that breaks off fails only its reading", async () => {
    const reads: (ArrayBuffer | Promise<never>)[] = [
      chunk('{"error":', false),
      Promise.reject("reading the response body failed"),
    ];
    host = serviceHost([], { "read-body": () => reads.shift() });
    const { readBody, ...head } = await hostRequest(url);
    expect(operations()).toEqual(["start", "send"]);
    expect(head).toEqual({
      status: 201,
      statusText: "Created",
      url: "https://vantlex.com/api/v1/qr-codes/1",
      ok: true,
      headers: [
        ["Content-Type", "application/json"],
        ["Set-Cookie", "a=1"],
        ["Set-Cookie", "b=2"],
      ],
    });
    await expect(readBody()).rejects.toBe("reading the response body failed");
    expect(operations()).toEqual(["start", "send", "read-body", "read-body"]);
  });
});
