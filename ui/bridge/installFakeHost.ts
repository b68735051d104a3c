import type { VeyHost } from "./hostEntry.ts";

/** One call as the host received it. */
export interface HostCall {
  service: string;
  operation: string;
  body: Record<string, unknown> | Uint8Array;
  headers: Record<string, string> | undefined;
}

export interface FakeHost {
  calls: HostCall[];
  /** The handlers registered by `listen` and not yet removed, by channel id. */
  listeners: Map<number, (index: number, message: unknown) => void>;
  /** Sends message `index` of channel `id`, as the host would. */
  send(id: number, index: number, message: unknown): void;
  remove(): void;
}

/**
 * Installs a stand-in for the host's entry point for tests. `answer` gives each call's answer;
 * throwing (or rejecting with) a string plays the host's error text.
 */
export function installFakeHost(answer: (call: HostCall) => unknown = () => null): FakeHost {
  const calls: HostCall[] = [];
  const listeners = new Map<number, (index: number, message: unknown) => void>();
  const host: VeyHost = {
    async invoke(service, operation, body, headers) {
      const call = { service, operation, body, headers };
      calls.push(call);
      return answer(call);
    },
    listen: (id, handler) => void listeners.set(id, handler),
    unlisten: (id) => void listeners.delete(id),
  };
  const global = globalThis as { __veyHost?: VeyHost };
  global.__veyHost = host;
  return {
    calls,
    listeners,
    send: (id, index, message) => listeners.get(id)?.(index, message),
    remove: () => void delete global.__veyHost,
  };
}
