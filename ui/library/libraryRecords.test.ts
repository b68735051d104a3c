import { describe, expect, it } from "vitest";
import { makeItem } from "../testing/libraryFixtures.ts";
import { folderFromRow, itemsFromRows, sortByUpdatedAt } from "./libraryRecords.ts";
import type { ItemRow, LibraryItem } from "./libraryRecords.ts";

const row = (id: string, fields: Partial<ItemRow> = {}): ItemRow => ({
  id,
  name: `name ${id}`,
  folder_id: null,
  kind: "text",
  payload: `{"kind":"text","text":"${id}"}`,
  style: `{"ecc":"M"}`,
  archived: 0,
  created_at: 100,
  updated_at: 100,
  ...fields,
});

const ids = (items: readonly LibraryItem[]) => items.map((item) => item.id);

describe("sortByUpdatedAt", () => {
  it("sorts a copy newest first, equal times in their previous order", () => {
    const items = [
      makeItem({ id: "a", updatedAt: 1 }),
      makeItem({ id: "b", updatedAt: 3 }),
      makeItem({ id: "c", updatedAt: 1 }),
      makeItem({ id: "d", updatedAt: 3 }),
    ];
    expect(ids(sortByUpdatedAt(items))).toEqual(["b", "d", "a", "c"]);
    expect(ids(items)).toEqual(["a", "b", "c", "d"]);
  });
});

describe("itemsFromRows", () => {
  it("maps every column to its field", () => {
    const [item] = itemsFromRows(
      [
        row("a", {
          name: "Flyer",
          folder_id: "f1",
          kind: "url",
          payload: '{"kind":"url","url":"https://x.test"}',
          style: '{"ecc":"H","logo":null}',
          archived: 1,
          created_at: 5,
          updated_at: 9,
        }),
      ],
      [],
    );
    expect(item).toEqual({
      id: "a",
      name: "Flyer",
      folderId: "f1",
      kind: "url",
      payload: { kind: "url", url: "https://x.test" },
      style: { ecc: "H", logo: null },
      archived: true,
      tags: [],
      createdAt: 5,
      updatedAt: 9,
    });
  });

  it("takes the kind from its own column, never from the payload", () => {
    const [item] = itemsFromRows([row("a", { kind: "geo", payload: '{"kind":"text"}' })], []);
    expect(item.kind).toBe("geo");
  });

  it.each([
    [0, false],
    [1, true],
    [2, true],
  ])("reads archived %s as %s", (archived, flag) => {
    expect(itemsFromRows([row("a", { archived })], [])[0].archived).toBe(flag);
  });

  it.each([
    ["payload", { payload: "{kind:" }],
    ["style", { style: "not json" }],
  ])("skips a row whose %s is not JSON and keeps the others", (_, broken) => {
    const items = itemsFromRows([row("a"), row("b", broken), row("c")], []);
    expect(items.map((item) => item.id)).toEqual(["a", "c"]);
  });

  it("accepts any JSON, whatever its shape", () => {
    const [item] = itemsFromRows([row("a", { payload: "42", style: "null" })], []);
    expect(item).toMatchObject({ payload: 42, style: null });
  });

  it("groups the tags by item and sorts them by code unit, ignoring orphans", () => {
    const items = itemsFromRows(
      [row("a"), row("b")],
      [
        { item_id: "a", tag: "zeta" },
        { item_id: "ghost", tag: "lost" },
        { item_id: "a", tag: "Zed" },
        { item_id: "a", tag: "émoi" },
        { item_id: "a", tag: "alpha" },
      ],
    );
    expect(items.map((item) => item.tags)).toEqual([["Zed", "alpha", "zeta", "émoi"], []]);
  });

  it("lists the newest change first and keeps the select's order among equal times", () => {
    const items = itemsFromRows(
      [
        row("old", { updated_at: 10 }),
        row("tie1", { updated_at: 20 }),
        row("new", { updated_at: 30 }),
        row("tie2", { updated_at: 20 }),
      ],
      [],
    );
    expect(items.map((item) => item.id)).toEqual(["new", "tie1", "tie2", "old"]);
  });

  it("gives nothing for a fresh database", () => {
    expect(itemsFromRows([], [])).toEqual([]);
  });
});

describe("folderFromRow", () => {
  it("renames created_at and keeps the rest", () => {
    expect(folderFromRow({ id: "f", name: "Clients", created_at: 7 })).toEqual({
      id: "f",
      name: "Clients",
      createdAt: 7,
    });
  });
});
