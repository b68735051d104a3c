import { hostRequest } from "../bridge/hostRequest.ts";
import type { HostReply } from "../bridge/hostRequest.ts";
import type { Style } from "../qr-model/style.ts";
import { apiBaseUrl } from "./apiBaseUrl.ts";

/** One cloud code as the service sends it; fields the program does not read are kept as sent. */
export interface CloudCode {
  uuid: string;
  /** The short link the symbol holds. */
  public_url: string;
  title: string | null;
  /** Where the short link leads; null or absent while it leads nowhere. */
  qr_url?: string | null;
  visits: number;
  revision: number;
  /** The design stored by an earlier update. */
  style?: Style | null;
}

export interface SignInResult {
  token: string;
  /** The server's id of the token, needed to revoke it. */
  tokenId: number | null;
  email: string;
}

/** The design pushed with an update: the style and the symbol drawn with it. */
export interface CloudDesign {
  style: Style;
  svg: string;
}

/** What an update changes; an absent field is not sent. */
export interface CodeUpdate {
  target?: string;
  design?: CloudDesign;
  expectedRevision?: number;
}

/** The codes a reply may name, in this order. */
export const apiErrorCodes = [
  "unauthenticated",
  "forbidden",
  "not_found",
  "validation_failed",
  "rate_limited",
  "service_unavailable",
  "conflict",
] as const;

export type ApiErrorCode = (typeof apiErrorCodes)[number];
export type CloudErrorCode = ApiErrorCode | "offline" | "credentials";

/** A non-2xx reply: the message is its error code, `body` the parsed reply or null. */
export class ApiError extends Error {
  readonly body: unknown;
  constructor(code: CloudErrorCode, body: unknown) {
    super(code);
    this.name = "ApiError";
    this.body = body;
  }
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The code for a non-2xx reply: the one it names when known, else by its status. */
export function errorCodeFor(status: number, body: unknown): CloudErrorCode {
  const named = isObject(body) && isObject(body.error) ? body.error.code : undefined;
  if (typeof named === "string" && (apiErrorCodes as readonly string[]).includes(named)) {
    return named as ApiErrorCode;
  }
  return status === 401 ? "unauthenticated" : "offline";
}

/** The server's current record carried by a "conflict" failure; null for any other error. */
export function conflictRecord(error: unknown): CloudCode | null {
  if (!(error instanceof ApiError) || error.message !== "conflict") return null;
  const record = isObject(error.body) ? error.body.qr_code : undefined;
  return isObject(record) ? (record as unknown as CloudCode) : null;
}

function parseJson(bytes: Uint8Array): unknown {
  if (bytes.length === 0) return null;
  try {
    return JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    return null;
  }
}

export interface ApiRequestInit {
  /** "GET" when absent. */
  method?: string;
  /** JSON text. */
  body?: string;
}

/**
 * One request to the service. Resolves to the parsed reply, or null when it is empty, not JSON or
 * its reading failed; fails with "offline" when no reply came (the start or the send failed) and
 * with an ApiError for a non-2xx reply.
 */
export async function apiRequest(
  path: string,
  token: string | null,
  init: ApiRequestInit = {},
): Promise<unknown> {
  const headers: [string, string][] = [
    ["Content-Type", "application/json"],
    ["Accept", "application/json"],
  ];
  if (token) headers.push(["Authorization", `Bearer ${token}`]);
  let reply: HostReply;
  try {
    reply = await hostRequest(apiBaseUrl + path, {
      method: init.method ?? "GET",
      headers,
      body: init.body ? init.body : null,
    });
  } catch (failure) {
    // Refused by the allow-list, no name, no connection, no handshake: no reply at all.
    throw new Error("offline", { cause: failure });
  }
  // A reply came, so a body that breaks off is no body: its status still decides.
  const body = await reply.readBody().then(parseJson, () => null);
  const { status } = reply;
  if (status < 200 || status > 299) throw new ApiError(errorCodeFor(status, body), body);
  return body;
}

/** A field of a 2xx reply that the operation returns; its absence is a failure of no code. */
function field(reply: unknown, name: string): unknown {
  if (!isObject(reply) || reply[name] === undefined || reply[name] === null) {
    throw new Error(`the reply has no ${name}`);
  }
  return reply[name];
}

const codeOf = (reply: unknown) => {
  const record = field(reply, "qr_code");
  if (!isObject(record)) throw new Error("the reply has no qr_code");
  return record as unknown as CloudCode;
};

export async function login(email: string, password: string): Promise<SignInResult> {
  let reply: unknown;
  try {
    reply = await apiRequest("/auth/login", null, {
      method: "POST",
      body: JSON.stringify({ email, password, service_name: "vey" }),
    });
  } catch (failure) {
    const code = failure instanceof Error ? failure.message : "";
    if (code === "validation_failed" || code === "unauthenticated") {
      throw new Error("credentials", { cause: failure });
    }
    throw failure;
  }
  const token = field(reply, "token");
  const user = field(reply, "user");
  if (typeof token !== "string" || !isObject(user) || typeof user.email !== "string") {
    throw new Error("the sign-in reply lacks the token or the account");
  }
  const tokenId = (reply as Record<string, unknown>).token_id;
  return { token, tokenId: typeof tokenId === "number" ? tokenId : null, email: user.email };
}

/** Revokes the token at the server; with no token id there is nothing to name, and nothing is sent. */
export async function revokeToken(token: string, tokenId: number | null): Promise<void> {
  if (tokenId === null) return;
  await apiRequest(`/tokens/${tokenId}`, token, { method: "DELETE" });
}

export async function listCodes(token: string): Promise<{ codes: CloudCode[] }> {
  const codes = field(await apiRequest("/qr-codes", token), "qr_codes");
  if (!Array.isArray(codes)) throw new Error("the reply has no qr_codes");
  return { codes: codes as CloudCode[] };
}

export async function getCode(token: string, uuid: string): Promise<CloudCode> {
  return codeOf(await apiRequest(`/qr-codes/${uuid}`, token));
}

export async function createCode(token: string, title: string, target: string): Promise<CloudCode> {
  const body = JSON.stringify({ title: title === "" ? null : title, qr_url: target || null });
  return codeOf(await apiRequest("/qr-codes", token, { method: "POST", body }));
}

export async function updateCode(
  token: string,
  uuid: string,
  update: CodeUpdate,
): Promise<CloudCode> {
  const fields: Record<string, unknown> = {};
  if (update.target !== undefined) fields.qr_url = update.target || null;
  if (update.design !== undefined) {
    fields.style = update.design.style;
    fields.svg = update.design.svg;
  }
  if (update.expectedRevision !== undefined) fields.expected_revision = update.expectedRevision;
  const body = JSON.stringify(fields);
  return codeOf(await apiRequest(`/qr-codes/${uuid}`, token, { method: "PUT", body }));
}
