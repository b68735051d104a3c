import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../testing/fakeHost.ts";
import type { InstalledFakeHost } from "../testing/fakeHost.ts";
import type { libraryDb as LibraryDbFunction } from "./libraryDb.ts";

let libraryDb: typeof LibraryDbFunction;
let host: InstalledFakeHost;

// The handle lives as long as the module, so each test takes a fresh one.
beforeEach(async () => {
  vi.resetModules();
  ({ libraryDb } = await import("./libraryDb.ts"));
});
afterEach(() => host.remove());

const loads = () => host.calls.filter((call) => call.operation === "load");

describe("libraryDb", () => {
  it("loads the database once and passes the URL it answered to every statement", async () => {
    host = installFakeHost({
      handlers: {
        "sql load": () => "sqlite:vey.db",
        "sql select": () => [{ n: 1 }],
        "sql execute": () => [1, 7],
      },
    });
    const db = await libraryDb();
    await expect(db.select("SELECT 1 AS n", [])).resolves.toEqual([{ n: 1 }]);
    await expect(db.execute("UPDATE t SET a = $2 WHERE b = $1", ["x", null])).resolves.toBe(
      undefined,
    );
    expect(await libraryDb()).toBe(db);
    expect(host.calls.map(({ service, operation, body }) => [service, operation, body])).toEqual([
      ["sql", "load", { db: "sqlite:vey.db" }],
      ["sql", "select", { db: "sqlite:vey.db", query: "SELECT 1 AS n", values: [] }],
      [
        "sql",
        "execute",
        { db: "sqlite:vey.db", query: "UPDATE t SET a = $2 WHERE b = $1", values: ["x", null] },
      ],
    ]);
  });

  it("lets calls made during the first load wait for it instead of loading again", async () => {
    host = installFakeHost({ handlers: { "sql load": () => "sqlite:vey.db" } });
    const [a, b] = await Promise.all([libraryDb(), libraryDb()]);
    expect(a).toBe(b);
    expect(loads()).toHaveLength(1);
  });

  it("keeps no handle after a failed load, so the next call loads again", async () => {
    let refuse = true;
    host = installFakeHost({
      handlers: {
        "sql load": () => {
          if (refuse) throw "invalid connection url: sqlite:vey.db";
          return "sqlite:vey.db";
        },
      },
    });
    await expect(libraryDb()).rejects.toBe("invalid connection url: sqlite:vey.db");
    refuse = false;
    await expect(libraryDb()).resolves.toBeDefined();
    expect(loads()).toHaveLength(2);
  });
});
