import { invoke } from "./invoke.ts";

/** Header name and value pairs, in order. */
export type HeaderPairs = [string, string][];

export interface HostRequestInit {
  /** "GET" when absent. */
  method?: string;
  headers?: Record<string, string> | HeaderPairs;
  /** Text travels as UTF-8; absent or null sends no body. */
  body?: string | Uint8Array | null;
  /** Aborting cancels the request, or drops the body being read, and rejects with its reason. */
  signal?: AbortSignal;
}

/** The answer of the service's send: the reply's head and the id of its body. */
interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: HeaderPairs;
  rid: number;
}

/** What a read-body answer without bytes fails with. */
export const missingBodyBytes = "read-body answered without body bytes";

function headerPairs(headers: HostRequestInit["headers"]): HeaderPairs {
  if (!headers) return [];
  return Array.isArray(headers)
    ? headers.map(([name, value]) => [name, value])
    : Object.entries(headers);
}

function startRequest(url: string, init: HostRequestInit): Promise<number> {
  const method = init.method ?? "GET";
  const headers = headerPairs(init.headers);
  if (init.body === undefined || init.body === null) {
    return invoke<number>("http", "start", { method, url, headers });
  }
  const bytes = typeof init.body === "string" ? new TextEncoder().encode(init.body) : init.body;
  return invoke<number>("http", "start", bytes, { method, url, headers: JSON.stringify(headers) });
}

function asBytes(answer: unknown): Uint8Array {
  if (Object.prototype.toString.call(answer) === "[object ArrayBuffer]") {
    return new Uint8Array(answer as ArrayBuffer);
  }
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  throw missingBodyBytes;
}

/**
 * Reads the body to its end mark. Every answer is the bytes that arrived since the last read
 * followed by one byte: 1 when the body ends there, 0 when more follows.
 */
async function readBody(rid: number): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const chunk = asBytes(await invoke("http", "read-body", { rid }));
    if (chunk.length === 0) throw missingBodyBytes;
    chunks.push(chunk.subarray(0, chunk.length - 1));
    size += chunk.length - 1;
    if (chunk[chunk.length - 1] === 1) break;
  }
  const body = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    body.set(chunk, offset);
    offset += chunk.length;
  }
  return body;
}

/** Runs `work`; an abort of `signal` meanwhile calls `cancel` and rejects with its reason. */
async function unlessAborted<T>(
  signal: AbortSignal | undefined,
  cancel: () => Promise<unknown>,
  work: () => Promise<T>,
): Promise<T> {
  if (!signal) return work();
  const onAbort = () => void cancel().catch(() => undefined);
  if (signal.aborted) {
    onAbort();
    throw signal.reason;
  }
  signal.addEventListener("abort", onAbort, { once: true });
  try {
    return await work();
  } catch (failure) {
    throw signal.aborted ? signal.reason : failure;
  } finally {
    signal.removeEventListener("abort", onAbort);
  }
}

/** A reply whose head has arrived; its body is read by `readBody`, once. */
export interface HostReply {
  status: number;
  statusText: string;
  /** The URL that answered, after any redirects. */
  url: string;
  ok: boolean;
  /** As the server sent them, in order. */
  headers: HeaderPairs;
  /** Reads the whole body; rejects with the host's error text when the reading fails. */
  readBody: () => Promise<Uint8Array>;
}

/**
 * Starts and sends one HTTP request through the host's HTTP service and resolves once the
 * reply's head is there; the host adds Origin and User-Agent and follows redirects itself.
 * Rejects with the host's error text when no reply was obtained (a URL outside the allow-list, a
 * failed connection), so that a caller can tell that apart from a reply whose body then fails to
 * arrive. Aborting `signal` also drops a body being read.
 */
export async function hostRequest(url: string, init: HostRequestInit = {}): Promise<HostReply> {
  const { signal } = init;
  signal?.throwIfAborted();
  const rid = await startRequest(url, init);
  const head = await unlessAborted(
    signal,
    () => invoke("http", "cancel", { rid }),
    () => invoke<ResponseHead>("http", "send", { rid }),
  );
  return {
    status: head.status,
    statusText: head.statusText,
    url: head.url,
    ok: head.status >= 200 && head.status <= 299,
    headers: head.headers,
    readBody: () =>
      unlessAborted(
        signal,
        () => invoke("http", "cancel-body", { rid: head.rid }),
        () => readBody(head.rid),
      ),
  };
}
