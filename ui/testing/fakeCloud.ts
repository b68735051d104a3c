import { installFakeHost } from "./fakeHost.ts";
import type { FakeHostScript, InstalledFakeHost } from "./fakeHost.ts";

/** One request as the cloud service would receive it. */
export interface CloudRequest {
  method: string;
  url: string;
  headers: [string, string][];
  /** The body as text; null when none was sent. */
  body: string | null;
}

/**
 * A reply: a status with a JSON value or raw text as body; a string alone is the host's error.
 * With `breaksOff`, the body's first part arrives and reading on fails with that error text.
 */
export type CloudReply =
  { status: number; json?: unknown; text?: string; breaksOff?: string } | string;

export type CloudRoute = (request: CloudRequest) => CloudReply | Promise<CloudReply>;

export interface FakeCloud extends InstalledFakeHost {
  /** Every request that reached the HTTP service, in order. */
  requests: CloudRequest[];
  /** Routes the requests from now on. */
  route: CloudRoute;
}

/**
 * A fake host whose HTTP service hands every request to `route` and answers with its reply, so
 * that the cloud client runs unchanged over the real page side of the HTTP service.
 */
export function installFakeCloud(route: CloudRoute, script: FakeHostScript = {}): FakeCloud {
  const pending = new Map<number, Promise<CloudReply>>();
  // What each read-body of a reply answers, in turn: bytes, or an error text to fail with.
  const bodies = new Map<number, (ArrayBuffer | string)[]>();
  let nextId = 1;
  const requests: CloudRequest[] = [];
  // Routed through the returned object, so that a test can replace its route.
  const cloud = { route } as { route: CloudRoute };
  const host = installFakeHost({
    script,
    handlers: {
      "http start": (call) => {
        const raw = ArrayBuffer.isView(call.body);
        const fields = (raw ? call.headers : call.body) as Record<string, unknown>;
        const headers = (
          raw ? JSON.parse(fields.headers as string) : fields.headers
        ) as CloudRequest["headers"];
        const request: CloudRequest = {
          method: fields.method as string,
          url: fields.url as string,
          headers,
          body: raw ? new TextDecoder().decode(call.body as Uint8Array) : null,
        };
        requests.push(request);
        const id = nextId++;
        pending.set(id, Promise.resolve(cloud.route(request)));
        return id;
      },
      "http send": async (call) => {
        const rid = (call.body as { rid: number }).rid;
        const reply = await pending.get(rid)!;
        if (typeof reply === "string") throw reply;
        const text = reply.text ?? (reply.json === undefined ? "" : JSON.stringify(reply.json));
        const bytes = new TextEncoder().encode(text);
        bodies.set(
          rid,
          reply.breaksOff === undefined
            ? [new Uint8Array([...bytes, 1]).buffer]
            : [new Uint8Array([...bytes, 0]).buffer, reply.breaksOff],
        );
        return { status: reply.status, statusText: "", url: "", headers: [], rid };
      },
      "http read-body": (call) => {
        const answer = bodies.get((call.body as { rid: number }).rid)!.shift()!;
        if (typeof answer === "string") throw answer;
        return answer;
      },
    },
  });
  return Object.defineProperties(host, {
    requests: { value: requests },
    route: { get: () => cloud.route, set: (next: CloudRoute) => (cloud.route = next) },
  }) as FakeCloud;
}
