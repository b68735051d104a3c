import { afterEach, expect, it } from "vitest";
import { checkUpdate } from "./checkUpdate.ts";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

const record = {
  rid: 3,
  currentVersion: "0.5.0",
  version: "0.6.0",
  date: null,
  body: "Fixes",
  rawJson: {},
};

it.each([
  ["a newer version", record, record],
  ["no newer version", null, null],
])("asks the updater's check with empty arguments: %s", async (_, answer, expected) => {
  host = installFakeHost({ handlers: { "updater check": () => answer } });
  await expect(checkUpdate()).resolves.toEqual(expected);
  expect(host.calls).toEqual([
    { service: "updater", operation: "check", body: {}, headers: undefined },
  ]);
});
