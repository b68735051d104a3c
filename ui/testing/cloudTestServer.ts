import type { CloudCode } from "../cloud/cloudClient.ts";
import type { CloudReply, CloudRequest, CloudRoute } from "./fakeCloud.ts";

/**
 * A small cloud service in memory for the store, panel and form tests: one account, its codes,
 * revisions checked on update. `fail` makes the operation it names ("login", "list", "get",
 * "create", "update", "revoke") answer the reply given instead.
 */
export interface TestServer {
  route: CloudRoute;
  codes: CloudCode[];
  password: string;
  tokenId: number | null;
  fail: Partial<Record<Operation, CloudReply>>;
}

type Operation = "login" | "list" | "get" | "create" | "update" | "revoke";

export const testToken = "tok-7f3a9c";

const named = (status: number, name: string) => ({ status, json: { error: { code: name } } });

function operationOf({ method, url }: CloudRequest): [Operation, string] | null {
  const path = new URL(url).pathname.replace(/^\/api\/v1/, "");
  if (method === "POST" && path === "/auth/login") return ["login", ""];
  if (method === "DELETE" && path.startsWith("/tokens/")) return ["revoke", path.slice(8)];
  if (method === "GET" && path === "/qr-codes") return ["list", ""];
  if (method === "POST" && path === "/qr-codes") return ["create", ""];
  if (path.startsWith("/qr-codes/")) {
    return [method === "PUT" ? "update" : "get", path.slice("/qr-codes/".length)];
  }
  return null;
}

export function testServer(codes: CloudCode[] = []): TestServer {
  let made = 0;
  const server: TestServer = {
    codes: codes.map((code) => ({ ...code })),
    password: "pw",
    tokenId: 41,
    fail: {},
    route(request) {
      const found = operationOf(request);
      if (!found) return { status: 404 };
      const [operation, id] = found;
      const failure = server.fail[operation];
      if (failure !== undefined) return failure;
      const body = request.body === null ? {} : JSON.parse(request.body);
      const authorized = request.headers.some(
        ([name, value]) => name === "Authorization" && value === `Bearer ${testToken}`,
      );
      if (operation === "login") {
        if (body.password !== server.password) return named(422, "validation_failed");
        const token = server.tokenId === null ? {} : { token_id: server.tokenId };
        return { status: 200, json: { token: testToken, ...token, user: { email: body.email } } };
      }
      if (!authorized) return named(401, "unauthenticated");
      const index = server.codes.findIndex((code) => code.uuid === id);
      switch (operation) {
        case "revoke":
          return { status: 204 };
        case "list":
          return { status: 200, json: { qr_codes: server.codes } };
        case "create": {
          made += 1;
          const code = {
            uuid: `new-${made}`,
            public_url: `https://vtlx.io/n${made}`,
            title: body.title,
            qr_url: body.qr_url,
            visits: 0,
            revision: 1,
          };
          server.codes.unshift(code);
          return { status: 201, json: { qr_code: code } };
        }
        case "get":
          return index < 0
            ? named(404, "not_found")
            : { status: 200, json: { qr_code: server.codes[index] } };
        case "update": {
          if (index < 0) return named(404, "not_found");
          const current = server.codes[index];
          if (body.expected_revision !== undefined && body.expected_revision !== current.revision) {
            return { status: 409, json: { error: { code: "conflict" }, qr_code: current } };
          }
          const next: CloudCode = { ...current, revision: current.revision + 1 };
          if ("qr_url" in body) next.qr_url = body.qr_url;
          if ("style" in body) next.style = body.style;
          server.codes[index] = next;
          return { status: 200, json: { qr_code: next } };
        }
      }
    },
  };
  return server;
}
