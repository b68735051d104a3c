import { hostEntry, hostUnavailable } from "./hostEntry.ts";

/**
 * Calls one host operation. Object arguments are reduced to plain JSON here (a `Channel` becomes
 * its `{"__channel": id}`), so the host receives exactly what would travel as text. A rejection
 * carries the host's error text unchanged.
 */
export async function invoke<T = unknown>(
  service: string,
  operation: string,
  args: Record<string, unknown> | Uint8Array = {},
  headers?: Record<string, string>,
): Promise<T> {
  const host = hostEntry();
  if (!host) throw hostUnavailable;
  // isView rather than instanceof: bytes made in another realm (a frame, a test DOM) count too.
  const body = ArrayBuffer.isView(args) ? args : (JSON.parse(JSON.stringify(args)) as typeof args);
  return (await host.invoke(service, operation, body, headers)) as T;
}
