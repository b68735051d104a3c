import { describe, expect, it } from "vitest";
import { makeItem } from "../testing/libraryFixtures.ts";
import {
  allTags,
  filterItems,
  formatTags,
  groupByFolder,
  parseTags,
  uniqueName,
} from "./libraryList.ts";
import { defaultLibraryFilter } from "./libraryRecords.ts";
import type { Folder, LibraryFilter, LibraryItem } from "./libraryRecords.ts";

const ids = (items: readonly LibraryItem[]) => items.map((item) => item.id);

describe("filterItems", () => {
  const items = [
    makeItem({ id: "summer", name: "Summer campaign", folderId: "f1", tags: ["sales"] }),
    makeItem({ id: "menu", name: "Menu", folderId: null, tags: ["food", "summer sale"] }),
    makeItem({ id: "stray", name: "Stray", folderId: "gone" }),
    makeItem({ id: "old", name: "Old sales", archived: true, folderId: "f1", tags: ["sales"] }),
  ];
  const pick = (filter: Partial<LibraryFilter>) =>
    ids(filterItems(items, { ...defaultLibraryFilter, ...filter }));

  it.each<[string, Partial<LibraryFilter>, string[]]>([
    ["the default filter: every unarchived item", {}, ["summer", "menu", "stray"]],
    ["archived true: the archived ones only", { archived: true }, ["old"]],
    ["one folder", { folder: "f1" }, ["summer"]],
    ["no folder: not an item whose folder is gone", { folder: null }, ["menu"]],
    ["a tag, exactly", { tag: "sales" }, ["summer"]],
    ["a tag that is only part of another", { tag: "sale" }, []],
    ["a query of blanks matches everything", { query: " \u00a0\t" }, ["summer", "menu", "stray"]],
    ["a query inside a name", { query: "amp" }, ["summer"]],
    ["a query lower-cased and trimmed, found in a tag", { query: "  Sales " }, ["summer"]],
    ["a query inside a tag only", { query: "food" }, ["menu"]],
    ["a query spanning a tag's space", { query: "er sa" }, ["menu"]],
    ["every condition at once", { folder: "f1", tag: "sales", query: "sum", archived: true }, []],
  ])("%s", (_, filter, expected) => {
    expect(pick(filter)).toEqual(expected);
  });

  it("compares tags as stored, without lower-casing them", () => {
    const shouty = [makeItem({ id: "x", name: "x", tags: ["SALES"] })];
    expect(filterItems(shouty, { ...defaultLibraryFilter, query: "sales" })).toEqual([]);
  });
});

describe("allTags", () => {
  it("gives every tag once, sorted, archived items included", () => {
    const items = [
      makeItem({ tags: ["b", "a"] }),
      makeItem({ tags: ["c", "a"], archived: true }),
      makeItem({ tags: [] }),
    ];
    expect(allTags(items)).toEqual(["a", "b", "c"]);
  });
});

describe("parseTags and formatTags", () => {
  it.each([
    ["Summer  Campaign, sales,, SALES", ["sales", "summer campaign"]],
    ["", []],
    [" , ,\t,\u3000", []],
    ["\u00a0a\u2003\u2003b\ufeff", ["a b"]],
    ["zeta,Émile,alpha", ["alpha", "zeta", "émile"]],
  ])("parseTags(%j) gives %j", (text, tags) => {
    expect(parseTags(text)).toEqual(tags);
  });

  it.each([
    [[], ""],
    [["sales"], "sales"],
    [["sales", "summer campaign"], "sales, summer campaign"],
  ])("formatTags(%j) gives %j", (tags, text) => {
    expect(formatTags(tags)).toBe(text);
  });
});

describe("uniqueName", () => {
  const named = (...names: string[]) => names.map((name) => makeItem({ name }));

  it.each([
    ["URL", named(), "URL"],
    ["URL", named("URL", "URL 2", "URL 4"), "URL 3"],
    ["URL", named("url"), "URL"],
    ["URL", named("URL"), "URL 2"],
    ["URL", named("URL 2"), "URL"],
  ])("uniqueName(%j) among %#", (base, items, expected) => {
    expect(uniqueName(base, items)).toBe(expected);
  });
});

describe("groupByFolder", () => {
  const folder = (id: string, name: string): Folder => ({ id, name, createdAt: 0 });
  const shape = (items: LibraryItem[], folders: Folder[]) =>
    groupByFolder(items, folders).map((group) => [group.folder?.id ?? null, ids(group.items)]);

  it("gives one empty no-folder group with no folders and no items", () => {
    expect(shape([], [])).toEqual([[null, []]]);
  });

  it("puts every item under no folder when there are no folders", () => {
    const items = [makeItem({ id: "a" }), makeItem({ id: "b", folderId: "gone" })];
    expect(shape(items, [])).toEqual([[null, ["a", "b"]]]);
  });

  it("orders folders by name, keeps empty ones, and leaves out an empty no-folder group", () => {
    const folders = [folder("z", "Zeta"), folder("e", "éclair"), folder("a", "Alpha")];
    const items = [makeItem({ id: "1", folderId: "z" }), makeItem({ id: "2", folderId: "z" })];
    expect(shape(items, folders)).toEqual([
      ["a", []],
      ["e", []],
      ["z", ["1", "2"]],
    ]);
  });

  it("keeps folders of equal names in their order and puts strays in the last group", () => {
    const folders = [folder("second", "Same"), folder("first", "Same")];
    const items = [
      makeItem({ id: "s", folderId: "gone" }),
      makeItem({ id: "f", folderId: "first" }),
      makeItem({ id: "n", folderId: null }),
    ];
    expect(shape(items, folders)).toEqual([
      ["second", []],
      ["first", ["f"]],
      [null, ["s", "n"]],
    ]);
  });
});
