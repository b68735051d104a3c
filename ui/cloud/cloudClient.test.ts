import { afterEach, describe, expect, it } from "vitest";
import { defaultStyle } from "../qr-model/style.ts";
import {
  ApiError,
  apiErrorCodes,
  apiRequest,
  conflictRecord,
  createCode,
  errorCodeFor,
  getCode,
  listCodes,
  login,
  revokeToken,
  updateCode,
} from "./cloudClient.ts";
import type { CloudCode } from "./cloudClient.ts";
import { installFakeCloud } from "../testing/fakeCloud.ts";
import type { CloudReply, FakeCloud } from "../testing/fakeCloud.ts";

let cloud: FakeCloud | undefined;
afterEach(() => {
  cloud?.remove();
  cloud = undefined;
});

const base = "https://vantlex.com/api/v1";
const code: CloudCode = {
  uuid: "c-1",
  public_url: "https://vtlx.io/c1",
  title: "Poster",
  qr_url: "https://example.com/a",
  visits: 3,
  revision: 4,
};
const json = { "Content-Type": "application/json", Accept: "application/json" };
const withToken = { ...json, Authorization: "Bearer tok" };

/** The outcome of an operation: its value, or the message and the class of its failure. */
async function outcome(run: () => Promise<unknown>) {
  try {
    return { value: await run() };
  } catch (failure) {
    const error = failure as Error;
    return { message: error.message, api: error instanceof ApiError };
  }
}

const reply = (replyOf: CloudReply) => (cloud = installFakeCloud(() => replyOf));

describe("errorCodeFor", () => {
  it.each<[number, unknown, string]>([
    ...apiErrorCodes.map((name): [number, unknown, string] => [
      500,
      { error: { code: name } },
      name,
    ]),
    ...apiErrorCodes.map((name): [number, unknown, string] => [
      401,
      { error: { code: name } },
      name,
    ]),
    [401, null, "unauthenticated"],
    [401, { error: { code: "teapot" } }, "unauthenticated"],
    [500, { error: { code: "teapot" } }, "offline"],
    [403, null, "offline"],
    [500, { error: "conflict" }, "offline"],
    [500, { error: { code: 7 } }, "offline"],
    [500, { code: "conflict" }, "offline"],
    [500, ["conflict"], "offline"],
    [401, "unauthenticated", "unauthenticated"],
  ])("status %i with %j gives %s", (status, body, expected) => {
    expect(errorCodeFor(status, body)).toBe(expected);
  });
});

describe("apiRequest", () => {
  it.each<[string, CloudReply, { message: string; api: boolean }, unknown]>([
    [
      "a URL outside the allow-list",
      `url not allowed on the configured scope: ${base}/qr-codes`,
      { message: "offline", api: false },
      undefined,
    ],
    [
      "a scheme the service refuses",
      "scheme ftp not supported",
      { message: "offline", api: false },
      undefined,
    ],
    [
      "a failed connection",
      "Couldn't connect to server",
      { message: "offline", api: false },
      undefined,
    ],
    ["a 401 without a body", { status: 401 }, { message: "unauthenticated", api: true }, null],
    [
      "a 500 with HTML",
      { status: 500, text: "<h1>oops</h1>" },
      { message: "offline", api: true },
      null,
    ],
    [
      "a 503 naming service_unavailable",
      { status: 503, json: { error: { code: "service_unavailable" } } },
      { message: "service_unavailable", api: true },
      { error: { code: "service_unavailable" } },
    ],
    [
      "a 401 naming an unknown code",
      { status: 401, json: { error: { code: "expired" } } },
      { message: "unauthenticated", api: true },
      { error: { code: "expired" } },
    ],
    [
      "a 500 naming an unknown code",
      { status: 500, json: { error: { code: "expired" } } },
      { message: "offline", api: true },
      { error: { code: "expired" } },
    ],
    [
      "a 401 whose body breaks off",
      { status: 401, text: '{"error":{"co', breaksOff: "connection reset while reading" },
      { message: "unauthenticated", api: true },
      null,
    ],
    [
      // The bytes that came parse, but a body whose reading fails is no body at all.
      "a 503 naming its code, then breaking off",
      {
        status: 503,
        json: { error: { code: "service_unavailable" } },
        breaksOff: "connection reset while reading",
      },
      { message: "offline", api: true },
      null,
    ],
  ])("%s fails", async (_name, answer, expected, body) => {
    reply(answer);
    let caught: unknown;
    await apiRequest("/qr-codes", "tok").catch((failure: unknown) => (caught = failure));
    expect({ message: (caught as Error).message, api: caught instanceof ApiError }).toEqual(
      expected,
    );
    if (caught instanceof ApiError) expect(caught.body).toEqual(body);
  });

  it.each<[string, CloudReply, unknown]>([
    ["a JSON body", { status: 200, json: { a: [1] } }, { a: [1] }],
    ["an empty body", { status: 204 }, null],
    ["a body that is not JSON", { status: 200, text: "ok" }, null],
    [
      "a body whose reading fails",
      { status: 200, json: { a: [1] }, breaksOff: "connection reset while reading" },
      null,
    ],
  ])("resolves %s to its parsed value", async (_name, answer, expected) => {
    reply(answer);
    await expect(apiRequest("/x", null)).resolves.toEqual(expected);
  });

  it.each([
    ["no token", null, json],
    ["an empty token", "", json],
    ["a token", "tok", withToken],
  ])("sends the JSON headers, and Authorization only with %s", async (_name, token, headers) => {
    reply({ status: 200, json: {} });
    await apiRequest("/x", token, { method: "DELETE" });
    expect(cloud!.requests).toEqual([
      { method: "DELETE", url: `${base}/x`, headers: Object.entries(headers), body: null },
    ]);
  });
});

describe("the operations", () => {
  const listed = { qr_codes: [code, { ...code, uuid: "c-2" }] };
  it.each<
    [string, () => Promise<unknown>, CloudReply, string, string, object, string | null, unknown]
  >([
    [
      "login",
      () => login("a@b.es", "pw"),
      { status: 200, json: { token: "tok", token_id: 12, user: { email: "A@b.es", id: 1 } } },
      "POST",
      "/auth/login",
      json,
      '{"email":"a@b.es","password":"pw","service_name":"vey"}',
      { token: "tok", tokenId: 12, email: "A@b.es" },
    ],
    [
      "login without a token id",
      () => login("a@b.es", "pw"),
      { status: 200, json: { token: "tok", user: { email: "a@b.es" } } },
      "POST",
      "/auth/login",
      json,
      '{"email":"a@b.es","password":"pw","service_name":"vey"}',
      { token: "tok", tokenId: null, email: "a@b.es" },
    ],
    [
      "revokeToken",
      () => revokeToken("tok", 12),
      { status: 200, json: { whatever: 1 } },
      "DELETE",
      "/tokens/12",
      withToken,
      null,
      undefined,
    ],
    [
      "listCodes",
      () => listCodes("tok"),
      { status: 200, json: listed },
      "GET",
      "/qr-codes",
      withToken,
      null,
      { codes: listed.qr_codes },
    ],
    [
      "getCode",
      () => getCode("tok", "c-1"),
      { status: 200, json: { qr_code: code } },
      "GET",
      "/qr-codes/c-1",
      withToken,
      null,
      code,
    ],
    [
      "createCode",
      () => createCode("tok", "Poster", "https://example.com/a"),
      { status: 201, json: { qr_code: code } },
      "POST",
      "/qr-codes",
      withToken,
      '{"title":"Poster","qr_url":"https://example.com/a"}',
      code,
    ],
    [
      "createCode with an empty title and target",
      () => createCode("tok", "", ""),
      { status: 201, json: { qr_code: code } },
      "POST",
      "/qr-codes",
      withToken,
      '{"title":null,"qr_url":null}',
      code,
    ],
    [
      "updateCode with every field",
      () =>
        updateCode("tok", "c-1", {
          expectedRevision: 4,
          design: { svg: "<svg/>", style: defaultStyle },
          target: "https://example.com/b",
        }),
      { status: 200, json: { qr_code: code } },
      "PUT",
      "/qr-codes/c-1",
      withToken,
      JSON.stringify({
        qr_url: "https://example.com/b",
        style: defaultStyle,
        svg: "<svg/>",
        expected_revision: 4,
      }),
      code,
    ],
    [
      "updateCode with only a design and a revision",
      () =>
        updateCode("tok", "c-1", {
          design: { style: defaultStyle, svg: "<svg/>" },
          expectedRevision: 0,
        }),
      { status: 200, json: { qr_code: code } },
      "PUT",
      "/qr-codes/c-1",
      withToken,
      JSON.stringify({ style: defaultStyle, svg: "<svg/>", expected_revision: 0 }),
      code,
    ],
    [
      "updateCode clearing the destination",
      () => updateCode("tok", "c/1?x", { target: "" }),
      { status: 200, json: { qr_code: code } },
      "PUT",
      "/qr-codes/c/1?x",
      withToken,
      '{"qr_url":null}',
      code,
    ],
  ])(
    "%s sends its request and reads its result",
    async (_name, run, answer, method, path, headers, body, result) => {
      reply(answer);
      await expect(run()).resolves.toEqual(result);
      expect(cloud!.requests).toEqual([
        { method, url: base + path, headers: Object.entries(headers), body },
      ]);
    },
  );

  it.each<[string, () => Promise<unknown>, CloudReply]>([
    [
      "login without a token",
      () => login("a", "b"),
      { status: 200, json: { user: { email: "a" } } },
    ],
    ["login without a user", () => login("a", "b"), { status: 200, json: { token: "t" } }],
    ["login without a body", () => login("a", "b"), { status: 200 }],
    [
      "getCode whose body breaks off",
      () => getCode("t", "u"),
      { status: 200, json: { qr_code: code }, breaksOff: "connection reset while reading" },
    ],
    ["listCodes without qr_codes", () => listCodes("t"), { status: 200, json: { codes: [] } }],
    ["getCode without qr_code", () => getCode("t", "u"), { status: 200, json: {} }],
    ["createCode with HTML", () => createCode("t", "", ""), { status: 201, text: "<p>made</p>" }],
    [
      "updateCode with a null record",
      () => updateCode("t", "u", {}),
      { status: 200, json: { qr_code: null } },
    ],
  ])("%s is a failure of no code", async (_name, run, answer) => {
    reply(answer);
    const result = await outcome(run);
    expect(result.api).toBe(false);
    expect([...apiErrorCodes, "offline", "credentials"]).not.toContain(result.message);
  });

  it.each<[string, CloudReply, string, boolean]>([
    ["a 401 without a body", { status: 401 }, "credentials", false],
    [
      "a 401 whose body breaks off",
      { status: 401, text: "{", breaksOff: "connection reset while reading" },
      "credentials",
      false,
    ],
    [
      "validation_failed",
      { status: 422, json: { error: { code: "validation_failed" } } },
      "credentials",
      false,
    ],
    [
      "unauthenticated",
      { status: 401, json: { error: { code: "unauthenticated" } } },
      "credentials",
      false,
    ],
    [
      "a 401 of an unknown code",
      { status: 401, json: { error: { code: "nope" } } },
      "credentials",
      false,
    ],
    [
      "rate_limited",
      { status: 429, json: { error: { code: "rate_limited" } } },
      "rate_limited",
      true,
    ],
    [
      "service_unavailable",
      { status: 503, json: { error: { code: "service_unavailable" } } },
      "service_unavailable",
      true,
    ],
    ["no reply", "Could not resolve host: vantlex.com", "offline", false],
  ])("a sign-in refused with %s fails with %s", async (_name, answer, message, api) => {
    reply(answer);
    expect(await outcome(() => login("a@b.es", "pw"))).toEqual({ message, api });
  });

  it("revoking without a token id sends nothing and succeeds", async () => {
    reply({ status: 500 });
    await expect(revokeToken("tok", null)).resolves.toBeUndefined();
    expect(cloud!.requests).toEqual([]);
  });
});

describe("conflictRecord", () => {
  const server = { ...code, revision: 9, title: "Changed" };
  it.each<[string, unknown, CloudCode | null]>([
    [
      "a conflict with the record",
      new ApiError("conflict", { error: { code: "conflict" }, qr_code: server }),
      server,
    ],
    ["a conflict without it", new ApiError("conflict", { error: { code: "conflict" } }), null],
    ["a conflict without a body", new ApiError("conflict", null), null],
    ["another code with a record", new ApiError("not_found", { qr_code: server }), null],
    ["a plain error named conflict", new Error("conflict"), null],
    ["a string", "conflict", null],
  ])("%s", (_name, error, expected) => {
    expect(conflictRecord(error)).toEqual(expected);
  });

  it("reads the record from the server's conflict reply", async () => {
    reply({ status: 409, json: { error: { code: "conflict" }, qr_code: server } });
    const failure = await updateCode("tok", "c-1", { expectedRevision: 4 }).catch(
      (e: unknown) => e,
    );
    expect((failure as Error).message).toBe("conflict");
    expect(conflictRecord(failure)).toEqual(server);
  });
});
