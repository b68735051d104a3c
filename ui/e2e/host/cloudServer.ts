// A small cloud service of our own over TLS for the real program: the API of the cloud client,
// one account, codes in memory, every request recorded, and switches that make it answer 503 or
// drop connections. Its certificate is made with openssl when it starts, for the cloud host's
// name; the automation build is told to connect that host here and to trust the certificate.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:https";
import type { IncomingMessage, Server, ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
export const cloudHost = "vantlex.com";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
  /** Milliseconds the server spent on it, from the request's first byte to the end of the reply. */
  serverMs: number;
}

export interface StoredCode {
  uuid: string;
  public_url: string;
  title: string | null;
  qr_url: string | null;
  visits: number;
  revision: number;
  style?: unknown;
}

export type Mode = "normal" | "unavailable" | "drop";

export class CloudServer {
  readonly requests: RecordedRequest[] = [];
  readonly codes: StoredCode[] = [];
  /** Tokens issued and not revoked, by token id. */
  readonly tokens = new Map<number, string>();
  email = "ana@example.com";
  password = "correct horse";
  /** Whether sign-in replies carry the token's id. */
  giveTokenId = true;
  /** How a wrong password is refused: 401 without a body, or "validation_failed". */
  wrongPassword: "401" | "validation_failed" = "validation_failed";
  mode: Mode = "normal";
  private made = 0;
  private lastTokenId = 0;

  private readonly server: Server;
  private readonly folder: string;
  readonly caFile: string;

  private constructor(server: Server, folder: string, caFile: string) {
    this.server = server;
    this.folder = folder;
    this.caFile = caFile;
  }

  static async start(): Promise<CloudServer> {
    const folder = await mkdtemp(join(tmpdir(), "vey-cloud-"));
    const key = join(folder, "key.pem");
    const cert = join(folder, "cert.pem");
    await run("openssl", [
      "req",
      "-x509",
      "-newkey",
      "rsa:2048",
      "-nodes",
      "-days",
      "1",
      "-subj",
      `/CN=${cloudHost}`,
      "-addext",
      `subjectAltName=DNS:${cloudHost}`,
      "-keyout",
      key,
      "-out",
      cert,
    ]);
    const server = createServer({ key: await readFile(key), cert: await readFile(cert) });
    const cloud = new CloudServer(server, folder, cert);
    server.on("request", (request, response) => void cloud.handle(request, response));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    return cloud;
  }

  get port(): number {
    return (this.server.address() as AddressInfo).port;
  }

  /** The environment that points the automation build's cloud host here. */
  get programEnv(): Record<string, string> {
    return {
      VEY_TEST_CONNECT_TO: `${cloudHost}:443:127.0.0.1:${this.port}`,
      VEY_TEST_CA_FILE: this.caFile,
    };
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
    await rm(this.folder, { recursive: true, force: true });
  }

  /** The requests whose method and path are these, in order. */
  sent(method: string, path: string): RecordedRequest[] {
    return this.requests.filter((r) => r.method === method && r.path === path);
  }

  private async handle(request: IncomingMessage, response: ServerResponse) {
    const started = performance.now();
    const chunks: Buffer[] = [];
    for await (const chunk of request) chunks.push(chunk as Buffer);
    const recorded: RecordedRequest = {
      method: request.method ?? "",
      path: request.url ?? "",
      headers: request.headers,
      body: Buffer.concat(chunks).toString("utf8"),
      serverMs: 0,
    };
    this.requests.push(recorded);
    if (this.mode === "drop") {
      request.socket.destroy();
      return;
    }
    const [status, body] =
      this.mode === "unavailable"
        ? [503, { error: { code: "service_unavailable" } }]
        : this.answer(recorded);
    const text = body === undefined ? "" : JSON.stringify(body);
    response.writeHead(status, text ? { "Content-Type": "application/json" } : {});
    response.end(text, () => (recorded.serverMs = performance.now() - started));
  }

  private authorized(request: RecordedRequest): boolean {
    const given = request.headers.authorization;
    return [...this.tokens.values()].some((token) => given === `Bearer ${token}`);
  }

  private answer(request: RecordedRequest): [number, unknown] {
    const { method, path } = request;
    const body = request.body ? (JSON.parse(request.body) as Record<string, unknown>) : {};
    if (method === "POST" && path === "/api/v1/auth/login") return this.login(body);
    if (!this.authorized(request)) return [401, { error: { code: "unauthenticated" } }];
    const revoke = /^\/api\/v1\/tokens\/(\d+)$/.exec(path);
    if (method === "DELETE" && revoke) {
      this.tokens.delete(Number(revoke[1]));
      return [204, undefined];
    }
    if (method === "GET" && path === "/api/v1/qr-codes") return [200, { qr_codes: this.codes }];
    if (method === "POST" && path === "/api/v1/qr-codes") return this.create(body);
    const one = /^\/api\/v1\/qr-codes\/([^/]+)$/.exec(path);
    const code = one && this.codes.find((entry) => entry.uuid === one[1]);
    if (!code) return [404, { error: { code: "not_found" } }];
    if (method === "GET") return [200, { qr_code: code }];
    if (method !== "PUT") return [405, undefined];
    if ("expected_revision" in body && body.expected_revision !== code.revision) {
      return [409, { error: { code: "conflict" }, qr_code: code }];
    }
    if ("qr_url" in body) code.qr_url = body.qr_url as string | null;
    if ("style" in body) code.style = body.style;
    code.revision += 1;
    return [200, { qr_code: code }];
  }

  private login(body: Record<string, unknown>): [number, unknown] {
    if (body.email !== this.email || body.password !== this.password) {
      return this.wrongPassword === "401"
        ? [401, undefined]
        : [422, { error: { code: "validation_failed" } }];
    }
    const id = ++this.lastTokenId;
    const token = `vtx_${id}_${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
    this.tokens.set(id, token);
    const tokenId = this.giveTokenId ? { token_id: id } : {};
    return [200, { token, ...tokenId, user: { email: this.email, name: "Ana" } }];
  }

  private create(body: Record<string, unknown>): [number, unknown] {
    this.made += 1;
    const code: StoredCode = {
      uuid: `c0de-${this.made}`,
      public_url: `https://vtlx.io/${this.made.toString(36)}x${this.made}`,
      title: body.title as string | null,
      qr_url: body.qr_url as string | null,
      visits: 0,
      revision: 1,
    };
    this.codes.unshift(code);
    return [201, { qr_code: code }];
  }
}
