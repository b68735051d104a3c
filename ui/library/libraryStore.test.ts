import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyPayload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { installLibraryDatabase } from "../testing/libraryTestDatabase.ts";
import type { LibrarySeed, LibraryTestDatabase } from "../testing/libraryTestDatabase.ts";
import { makeItem, seedOf } from "../testing/libraryFixtures.ts";
import type { LibraryItem } from "./libraryRecords.ts";
import { deleteTagsSql, insertItemSql, insertTagSql, updateItemSql } from "./libraryStatements.ts";
import {
  createFolder,
  createItem,
  deleteFolder,
  deleteItem,
  ensureLibraryLoaded,
  libraryStore,
  libraryWrite,
  renameFolder,
  setLibraryState,
  subscribeLibrary,
  updateItem,
} from "./libraryStore.ts";
import type { LibraryState } from "./libraryStore.ts";

const startState: LibraryState = {
  loaded: false,
  loading: false,
  items: [],
  folders: [],
  error: null,
};
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const now = 1_800_000_000_000;

let fake: LibraryTestDatabase;

beforeEach(() => {
  setLibraryState(startState);
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(now);
});
afterEach(() => {
  fake.remove();
  vi.useRealTimers();
});

const a = makeItem({ id: "a", name: "A", updatedAt: 30, tags: ["x"], folderId: "f1" });
const b = makeItem({ id: "b", name: "B", updatedAt: 20 });
const c = makeItem({ id: "c", name: "C", updatedAt: 10, folderId: "f1" });
const f1 = { id: "f1", name: "One", created_at: 1 };
const f2 = { id: "f2", name: "Two", created_at: 2 };

/** A database holding a, b, c and two folders, loaded into the store. */
async function loaded(seed: LibrarySeed = { ...seedOf([a, b, c]), folders: [f1, f2] }) {
  fake = installLibraryDatabase(seed);
  await ensureLibraryLoaded();
  fake.calls.length = 0;
}

const ids = (items: readonly LibraryItem[]) => items.map((item) => item.id);
const queries = () => fake.statements().map((s) => s.query);

describe("the store's state", () => {
  it("is replaced whole by each patch, and listeners run in the order they subscribed", () => {
    fake = installLibraryDatabase();
    const heard: string[] = [];
    const before = libraryStore;
    const stopFirst = subscribeLibrary(() => heard.push(`first:${libraryStore.loading}`));
    const stopSecond = subscribeLibrary(() => heard.push(`second:${libraryStore.loading}`));
    setLibraryState({ loading: true });
    stopFirst();
    setLibraryState({ loading: false });
    stopSecond();
    expect(before).toEqual(startState);
    expect(heard).toEqual(["first:true", "second:true", "second:false"]);
  });
});

describe("ensureLibraryLoaded", () => {
  it("loads once for two calls in a row, passing through loading", async () => {
    fake = installLibraryDatabase({ ...seedOf([c, a]), folders: [f2, f1] });
    const first = ensureLibraryLoaded();
    expect(libraryStore).toMatchObject({ loading: true, loaded: false });
    const second = ensureLibraryLoaded();
    await Promise.all([first, second]);
    expect(queries().filter((q) => q === "SELECT * FROM items")).toHaveLength(1);
    expect(libraryStore).toMatchObject({ loaded: true, loading: false, error: null });
    expect(ids(libraryStore.items)).toEqual(["a", "c"]);
    expect(libraryStore.folders.map((f) => f.id)).toEqual(["f2", "f1"]);
  });

  it("sets the load error on failure, keeps the lists, and tries again on the next call", async () => {
    fake = installLibraryDatabase(seedOf([a]));
    fake.failWhen(({ query }) => query === "SELECT item_id, tag FROM item_tags");
    setLibraryState({ items: [b] });
    await ensureLibraryLoaded();
    expect(libraryStore).toMatchObject({
      loaded: false,
      loading: false,
      error: "load",
      items: [b],
    });

    fake.failWhen(() => false);
    const retry = ensureLibraryLoaded();
    expect(libraryStore).toMatchObject({ loading: true, error: null });
    await retry;
    expect(libraryStore).toMatchObject({ loaded: true, error: null });
    expect(ids(libraryStore.items)).toEqual(["a"]);
  });
});

describe("writes", () => {
  it("createItem writes a new item in no folder without tags and puts it first", async () => {
    await loaded();
    const id = await createItem({
      name: "URL",
      kind: "url",
      payload: emptyPayload("url"),
      style: defaultStyle,
    });
    expect(id).toMatch(uuid);
    expect(fake.statements()).toEqual([
      {
        operation: "execute",
        query: insertItemSql,
        values: [
          id,
          "URL",
          null,
          "url",
          '{"kind":"url","url":""}',
          JSON.stringify(defaultStyle),
          0,
          now,
          now,
        ],
      },
      { operation: "execute", query: deleteTagsSql, values: [id] },
    ]);
    expect(libraryStore.items[0]).toEqual({
      id,
      name: "URL",
      folderId: null,
      kind: "url",
      payload: emptyPayload("url"),
      style: defaultStyle,
      archived: false,
      tags: [],
      createdAt: now,
      updatedAt: now,
    });
    expect(ids(libraryStore.items).slice(1)).toEqual(["a", "b", "c"]);
  });

  it.each<[string, () => Promise<unknown>, (s: LibraryState) => unknown, unknown]>([
    [
      "a rename alone moves the item to the head",
      () => updateItem("c", { name: "Renamed" }),
      (s) => [ids(s.items), s.items[0].name, s.items[0].updatedAt, s.items[0].createdAt],
      [["c", "a", "b"], "Renamed", now, c.createdAt],
    ],
    [
      "an archive flag alone moves the item to the head",
      () => updateItem("b", { archived: true }),
      (s) => [ids(s.items), s.items[0].archived],
      [["b", "a", "c"], true],
    ],
    ["deleteItem drops the item", () => deleteItem("b"), (s) => ids(s.items), ["a", "c"]],
    [
      "deleteFolder keeps its items in place, in no folder, with their times",
      () => deleteFolder("f1"),
      (s) => [s.folders.map((f) => f.id), s.items.map((i) => [i.id, i.folderId, i.updatedAt])],
      [
        ["f2"],
        [
          ["a", null, 30],
          ["b", null, 20],
          ["c", null, 10],
        ],
      ],
    ],
    [
      "renameFolder keeps the order of folders",
      () => renameFolder("f1", "Uno"),
      (s) => s.folders.map((f) => f.name),
      ["Uno", "Two"],
    ],
  ])("%s", async (_, write, view, expected) => {
    await loaded();
    await write();
    expect(view(libraryStore)).toEqual(expected);
    // What the store shows is what a fresh load of the database gives.
    setLibraryState(startState);
    await ensureLibraryLoaded();
    expect(view(libraryStore)).toEqual(expected);
  });

  it("createFolder appends the folder and gives its id", async () => {
    await loaded();
    const id = await createFolder("Clients");
    expect(id).toMatch(uuid);
    expect(libraryStore.folders.map((f) => f.name)).toEqual(["One", "Two", "Clients"]);
    expect(fake.folders.at(-1)).toEqual({ id, name: "Clients", created_at: now });
  });

  it("updateItem of an id the store does not hold sends nothing and changes nothing", async () => {
    await loaded();
    const before = libraryStore;
    await updateItem("nobody", { name: "x" });
    expect(fake.calls).toEqual([]);
    expect(libraryStore).toBe(before);
  });

  it("an update in the same millisecond as the newest item still heads the list", async () => {
    await loaded();
    vi.setSystemTime(a.updatedAt);
    await updateItem("b", { name: "B2" });
    expect(ids(libraryStore.items)).toEqual(["b", "a", "c"]);
  });

  it("clears an earlier error once a write succeeds", async () => {
    await loaded();
    setLibraryState({ error: "write" });
    await expect(libraryWrite(async () => ({}))).resolves.toBe(true);
    expect(libraryStore.error).toBeNull();
  });
});

describe("a failed write", () => {
  it("marks the error and reloads what the database holds after the failure", async () => {
    await loaded();
    fake.failWhen(({ query }) => query === insertTagSql);
    await updateItem("c", { name: "Half", tags: ["p", "q"] });
    // The row and the tag delete went through; the tags did not.
    expect(libraryStore).toMatchObject({ error: "write", loaded: true, loading: false });
    expect(libraryStore.items[0]).toMatchObject({ id: "c", name: "Half", tags: [] });
  });

  it.each([
    [
      "createItem",
      () =>
        createItem({ name: "N", kind: "text", payload: emptyPayload("text"), style: defaultStyle }),
    ],
    ["createFolder", () => createFolder("F")],
  ])("makes %s give null", async (_, create) => {
    await loaded();
    fake.failWhen(({ operation }) => operation === "execute");
    await expect(create()).resolves.toBeNull();
    expect(libraryStore.error).toBe("write");
  });

  it("keeps the lists and the error when the reload fails too", async () => {
    await loaded();
    const before = libraryStore;
    fake.failWhen(() => true);
    await expect(
      libraryWrite(async () => {
        throw "error returned from database: (code: 5) database is locked";
      }),
    ).resolves.toBe(false);
    expect(libraryStore).toEqual({ ...before, error: "write" });
  });
});

describe("overlapping writes", () => {
  it("run one after another, so two tag rewrites of one item do not collide", async () => {
    await loaded();
    await Promise.all([
      updateItem("a", { tags: ["k", "m"] }),
      updateItem("a", { tags: ["k", "n"] }),
    ]);
    expect(queries()).toEqual([
      updateItemSql,
      deleteTagsSql,
      insertTagSql,
      insertTagSql,
      updateItemSql,
      deleteTagsSql,
      insertTagSql,
      insertTagSql,
    ]);
    expect(libraryStore.error).toBeNull();
    expect(fake.tags.filter((t) => t.item_id === "a").map((t) => t.tag)).toEqual(["k", "n"]);
  });

  it("build on each other: a retag queued behind a rename keeps the new name", async () => {
    await loaded();
    await Promise.all([updateItem("b", { name: "Menu" }), updateItem("b", { tags: ["food"] })]);
    expect(libraryStore.items[0]).toMatchObject({ id: "b", name: "Menu", tags: ["food"] });
    expect(fake.items.find((row) => row.id === "b")?.name).toBe("Menu");
  });

  it("wait for a load under way, so a save made meanwhile is not lost", async () => {
    fake = installLibraryDatabase(seedOf([a]));
    const release = fake.hold((call) => call.operation === "select");
    const loading = ensureLibraryLoaded();
    const saving = createItem({
      name: "T",
      kind: "text",
      payload: emptyPayload("text"),
      style: defaultStyle,
    });
    // The selects have read the database before the save could write to it.
    await new Promise((resolve) => setTimeout(resolve, 0));
    release();
    const [, id] = await Promise.all([loading, saving]);
    expect(ids(libraryStore.items)).toEqual([id, "a"]);
  });
});
