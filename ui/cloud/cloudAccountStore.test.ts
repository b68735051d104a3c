// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  clearCloudAccount,
  cloudAccountStore,
  cloudErrorKey,
  createCloudCode,
  emailStorageKey,
  errorMessageOf,
  fetchCode,
  refreshCodes,
  restoreCloudAccount,
  setCloudAccount,
  signIn,
  signOut,
  storedTokenId,
  subscribeCloudAccount,
  tokenIdStorageKey,
  tokenStorageKey,
  updateCloudCode,
} from "./cloudAccountStore.ts";
import { ApiError } from "./cloudClient.ts";
import type { CloudCode } from "./cloudClient.ts";
import { installFakeCloud } from "../testing/fakeCloud.ts";
import type { FakeCloud } from "../testing/fakeCloud.ts";
import { testServer, testToken } from "../testing/cloudTestServer.ts";
import type { TestServer } from "../testing/cloudTestServer.ts";

const first: CloudCode = {
  uuid: "a",
  public_url: "https://vtlx.io/a",
  title: "A",
  qr_url: null,
  visits: 1,
  revision: 2,
};
const second: CloudCode = { ...first, uuid: "b", public_url: "https://vtlx.io/b", title: null };

let server: TestServer;
let cloud: FakeCloud;

beforeEach(() => {
  localStorage.clear();
  server = testServer([first, second]);
  cloud = installFakeCloud(server.route);
  setCloudAccount({ token: null, email: "", codes: [], loading: false, error: null });
});
afterEach(() => cloud.remove());

/** Every local-storage value, to look for the token in. */
const storedValues = () =>
  Array.from({ length: localStorage.length }, (_, i) => localStorage.getItem(localStorage.key(i)!));

const signedIn = async () => {
  await signIn("me@example.com", "pw");
  cloud.requests.length = 0;
};

describe("sign-in", () => {
  it.each([
    ["a token id", 41, "41"],
    ["no token id", null, null],
  ])("with %s keeps the token in the keyring only", async (_name, tokenId, storedId) => {
    server.tokenId = tokenId;
    await signIn("Me@Example.com", "pw");
    expect(cloud.secrets.get(tokenStorageKey)).toBe(testToken);
    expect(localStorage.getItem(emailStorageKey)).toBe("Me@Example.com");
    expect(localStorage.getItem(tokenIdStorageKey)).toBe(storedId);
    expect(storedValues().some((value) => value?.includes(testToken))).toBe(false);
    expect(cloudAccountStore).toEqual({
      token: testToken,
      email: "Me@Example.com",
      codes: [first, second],
      loading: false,
      error: null,
    });
  });

  it.each([
    ["a wrong password", { password: "nope" }, {}, "credentials", "vantlex.err.credentials"],
    [
      "a rate limit",
      {},
      { login: { status: 429, json: { error: { code: "rate_limited" } } } },
      "rate_limited",
      "vantlex.err.rate_limited",
    ],
    [
      "no connection",
      {},
      { login: "Couldn't connect to server" },
      "offline",
      "vantlex.err.offline",
    ],
  ])("refused by %s stays signed out", async (_name, change, fail, message, key) => {
    Object.assign(server, { fail });
    await expect(
      signIn("me@example.com", (change as { password?: string }).password ?? "pw"),
    ).rejects.toThrow(message);
    expect(cloudAccountStore).toMatchObject({ token: null, loading: false, error: key });
    expect(cloud.secrets.size).toBe(0);
    expect(localStorage.length).toBe(0);
  });

  it("fails, signed out, when the keyring cannot store the token", async () => {
    cloud.script.secretError = "no Secret Service answered: the token could not be stored";
    await expect(signIn("me@example.com", "pw")).rejects.toBe(cloud.script.secretError);
    expect(cloudAccountStore).toMatchObject({ token: null, error: "vantlex.err.offline" });
    expect(localStorage.getItem(emailStorageKey)).toBeNull();
  });

  it("succeeds when the list then fails, and shows that failure", async () => {
    server.fail.list = { status: 503, json: { error: { code: "service_unavailable" } } };
    await signIn("me@example.com", "pw");
    expect(cloudAccountStore).toMatchObject({
      token: testToken,
      codes: [],
      error: "vantlex.err.service_unavailable",
    });
  });
});

describe("refresh", () => {
  it("keeps the previous list when it fails; the next success clears the error", async () => {
    await signedIn();
    server.fail.list = { status: 500, text: "<html>" };
    await refreshCodes();
    expect(cloudAccountStore).toMatchObject({
      codes: [first, second],
      error: "vantlex.err.offline",
    });
    delete server.fail.list;
    server.codes.reverse();
    await refreshCodes();
    expect(cloudAccountStore).toMatchObject({ codes: [second, first], error: null });
  });

  it("overlapping: the reply that arrives last decides, loading ends with the first", async () => {
    await signedIn();
    const answers: ((codes: CloudCode[]) => void)[] = [];
    cloud.route = () =>
      new Promise((resolve) =>
        answers.push((codes) => resolve({ status: 200, json: { qr_codes: codes } })),
      );
    const early = refreshCodes();
    const late = refreshCodes();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]([second]);
    await late;
    expect(cloudAccountStore).toMatchObject({ codes: [second], loading: false });
    answers[0]([first]);
    await early;
    expect(cloudAccountStore).toMatchObject({ codes: [first], loading: false });
  });

  it("sends nothing while signed out", async () => {
    await refreshCodes();
    expect(cloud.requests).toEqual([]);
  });
});

describe("sign-out", () => {
  it.each([
    ["accepted", undefined],
    ["refused", { status: 500 }],
    ["unreachable", "Couldn't connect to server"],
  ] as const)("clears the account when the revocation is %s", async (_name, failure) => {
    await signedIn();
    if (failure !== undefined) server.fail.revoke = failure;
    await signOut();
    expect(cloud.requests.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual([
      "DELETE /api/v1/tokens/41",
    ]);
    expect(cloudAccountStore).toEqual({
      token: null,
      email: "",
      codes: [],
      loading: false,
      error: null,
    });
    expect(cloud.secrets.size).toBe(0);
    expect(localStorage.length).toBe(0);
  });

  it("revokes nothing at the server when no token id was given", async () => {
    server.tokenId = null;
    await signedIn();
    await signOut();
    expect(cloud.requests).toEqual([]);
    expect(cloudAccountStore.token).toBeNull();
  });

  it.each([
    ["fetchCode", () => fetchCode("a")],
    ["createCloudCode", () => createCloudCode("T", "x.com")],
    ["updateCloudCode", () => updateCloudCode("a", { target: "" })],
  ])("then %s fails with unauthenticated and sends nothing", async (_name, run) => {
    await signedIn();
    await signOut();
    cloud.requests.length = 0;
    await expect(run()).rejects.toThrow("unauthenticated");
    expect(cloud.requests).toEqual([]);
  });
});

describe("the code operations", () => {
  it.each([
    ["a target without a scheme", "  example.com/x ", "https://example.com/x"],
    ["a target of spaces", "   ", null],
    ["a target with a scheme", "mailto:a@b.es", "mailto:a@b.es"],
  ])("create with %s sends it normalised and puts the code first", async (_n, target, sent) => {
    await signedIn();
    const made = await createCloudCode("Poster", target);
    expect(JSON.parse(cloud.requests[0].body!)).toEqual({ title: "Poster", qr_url: sent });
    expect(cloudAccountStore.codes.map((code) => code.uuid)).toEqual([made.uuid, "a", "b"]);
  });

  it("update normalises its target and replaces the listed entry", async () => {
    await signedIn();
    const record = await updateCloudCode("b", { target: " example.org ", expectedRevision: 2 });
    expect(JSON.parse(cloud.requests[0].body!)).toEqual({
      qr_url: "https://example.org",
      expected_revision: 2,
    });
    expect(cloudAccountStore.codes).toEqual([first, record]);
    expect(record).toMatchObject({ uuid: "b", qr_url: "https://example.org", revision: 3 });
  });

  it("fetch replaces the listed entry, and leaves the list alone for a code not in it", async () => {
    await signedIn();
    server.codes[0] = { ...first, visits: 50 };
    server.codes.push({ ...first, uuid: "elsewhere" });
    await expect(fetchCode("a")).resolves.toMatchObject({ visits: 50 });
    const listed = cloudAccountStore.codes;
    expect(listed[0].visits).toBe(50);
    await expect(fetchCode("elsewhere")).resolves.toMatchObject({ uuid: "elsewhere" });
    expect(cloudAccountStore.codes).toBe(listed);
    expect(cloudAccountStore).toMatchObject({ loading: false, error: null });
  });
});

describe("the keyring at start", () => {
  it("signs in with the token found and tells the listeners", async () => {
    cloud.secrets.set(tokenStorageKey, "kept");
    const heard = vi.fn();
    const stop = subscribeCloudAccount(heard);
    await restoreCloudAccount();
    stop();
    expect(cloudAccountStore.token).toBe("kept");
    expect(heard).toHaveBeenCalled();
  });

  it.each([
    ["nothing is stored", () => undefined],
    ["the read fails", () => cloud.handle("credentials get", () => Promise.reject("refused"))],
  ])("stays signed out when %s", async (_name, arrange) => {
    arrange();
    await restoreCloudAccount();
    expect(cloudAccountStore.token).toBeNull();
  });

  it("reads the e-mail of an earlier sign-in as the starting e-mail", async () => {
    localStorage.setItem(emailStorageKey, "kept@example.com");
    vi.resetModules();
    const fresh = await import("./cloudAccountStore.ts");
    expect(fresh.cloudAccountStore).toEqual({
      token: null,
      email: "kept@example.com",
      codes: [],
      loading: false,
      error: null,
    });
  });
});

describe("messages of failures", () => {
  it.each<[unknown, string, string]>([
    [new ApiError("conflict", null), "conflict", "vantlex.err.conflict"],
    [new Error("credentials"), "credentials", "vantlex.err.credentials"],
    [new Error("not_found"), "not_found", "vantlex.err.not_found"],
    [new Error("the reply has no qr_code"), "the reply has no qr_code", "vantlex.err.offline"],
    [new Error(""), "offline", "vantlex.err.offline"],
    ["conflict", "offline", "vantlex.err.offline"],
    [new Error("toString"), "toString", "vantlex.err.offline"],
  ])("%o", (error, message, key) => {
    expect(errorMessageOf(error)).toBe(message);
    expect(cloudErrorKey(error)).toBe(key);
  });

  it.each([
    [null, null],
    ["17", 17],
    ["", null],
    ["x", null],
  ])("the stored token id %j reads as %j", (stored, expected) => {
    if (stored !== null) localStorage.setItem(tokenIdStorageKey, stored);
    expect(storedTokenId()).toBe(expected);
  });

  it("clearing keeps loading as it is", async () => {
    setCloudAccount({ token: "t", loading: true, error: "vantlex.err.offline" });
    await clearCloudAccount();
    expect(cloudAccountStore).toEqual({
      token: null,
      email: "",
      codes: [],
      loading: true,
      error: null,
    });
  });
});
