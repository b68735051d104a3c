/**
 * The host's side of the command bridge, as the page sees it.
 *
 * Before any page script runs, the host injects a script that installs one frozen object as
 * `window.__veyHost` (not writable, not configurable). Only the modules of this folder read it.
 *
 * `invoke(service, operation, body, headers?)` makes one call and returns a promise of its one answer:
 * - `body` is either a plain JSON object whose keys are the operation's argument names, or a
 *   `Uint8Array` of raw bytes (the bytes of the view, from its byteOffset for byteLength), in which
 *   case the other arguments travel in `headers` as text values;
 * - the promise resolves with the parsed JSON answer (`null` for an answer without a value), or
 *   with an `ArrayBuffer` when the host answers raw bytes;
 * - it rejects with the host's error text, a string that the page never parses.
 * The per-run invocation key is added by the injected script itself and is never visible here.
 *
 * Channels: a `Channel` argument travels as `{"__channel": id}`, an id the page chose. Before the
 * call is made the page registers `listen(id, handler)`; the host then calls `handler(k, message)`
 * for message k of that channel (k = 0, 1, 2, ... in the order sent, delivery possibly out of
 * order), and last `handler(k, {"__end": true})` with k the index after the last message.
 * `unlisten(id)` drops the handler; messages for an id without a handler are discarded.
 *
 * The operations the page calls, with their arguments and answers, are the `invoke` calls of this
 * folder's modules, each documented where it is made.
 */
export interface VeyHost {
  invoke(
    service: string,
    operation: string,
    body: Record<string, unknown> | Uint8Array,
    headers?: Record<string, string>,
  ): Promise<unknown>;
  listen(id: number, handler: (index: number, message: unknown) => void): void;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    readonly __veyHost?: VeyHost;
  }
}

/** The host's entry point, or undefined when the page runs outside the program (a plain browser). */
export function hostEntry(): VeyHost | undefined {
  return (globalThis as { __veyHost?: VeyHost }).__veyHost;
}

/** What a call rejects with when there is no host to carry it; treated like any host failure. */
export const hostUnavailable = "command bridge unavailable";
