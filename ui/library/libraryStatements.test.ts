import { afterEach, describe, expect, it } from "vitest";
import { defaultStyle } from "../qr-model/style.ts";
import { installLibraryDatabase } from "../testing/libraryTestDatabase.ts";
import type { LibraryTestDatabase } from "../testing/libraryTestDatabase.ts";
import { makeItem, seedOf } from "../testing/libraryFixtures.ts";
import {
  deleteFolderRow,
  deleteItemRow,
  insertFolderRow,
  insertItemRow,
  insertItemSql,
  loadLibrary,
  renameFolderRow,
  replaceItemTags,
  updateItemRow,
  updateItemSql,
} from "./libraryStatements.ts";

let fake: LibraryTestDatabase;
afterEach(() => fake?.remove());

const sent = () => fake.statements().map(({ query, values }) => [query, values]);

const item = makeItem({
  id: "11111111-1111-4111-8111-111111111111",
  name: "Flyer",
  folderId: null,
  kind: "text",
  payload: { kind: "text", text: "hi" },
  style: { ...defaultStyle, ecc: "H" },
  archived: false,
  tags: ["a", "b"],
  createdAt: 1000,
  updatedAt: 2000,
});
const payloadJson = '{"kind":"text","text":"hi"}';
const styleJson =
  '{"moduleShape":"square","eyeFrameShape":"square","eyeBallShape":"square",' +
  '"fg":{"type":"solid","color":"#000000"},"bg":"#ffffff","eyeFrameColor":null,' +
  '"eyeBallColor":null,"margin":4,"ecc":"H","logo":null,"frame":null}';

describe("the two multi-line statements", () => {
  it("are the item insert and update, byte for byte", () => {
    expect(insertItemSql).toBe(
      "INSERT INTO items (id, name, folder_id, kind, payload, style, archived, created_at, updated_at)\n     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
    );
    expect(updateItemSql).toBe(
      "UPDATE items\n        SET name = $2, folder_id = $3, kind = $4, payload = $5, style = $6,\n            archived = $7, updated_at = $8\n      WHERE id = $1",
    );
  });
});

describe("the write operations", () => {
  const id = item.id;
  it.each<[string, () => Promise<void>, [string, unknown[]][]]>([
    [
      "insertItemRow",
      () => insertItemRow(item),
      [
        [insertItemSql, [id, "Flyer", null, "text", payloadJson, styleJson, 0, 1000, 2000]],
        ["DELETE FROM item_tags WHERE item_id = $1", [id]],
        ["INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)", [id, "a"]],
        ["INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)", [id, "b"]],
      ],
    ],
    [
      "updateItemRow",
      () => updateItemRow({ ...item, archived: true, folderId: "f1", tags: [] }),
      [
        [updateItemSql, [id, "Flyer", "f1", "text", payloadJson, styleJson, 1, 2000]],
        ["DELETE FROM item_tags WHERE item_id = $1", [id]],
      ],
    ],
    [
      "replaceItemTags, in list order",
      () => replaceItemTags(id, ["z", "a"]),
      [
        ["DELETE FROM item_tags WHERE item_id = $1", [id]],
        ["INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)", [id, "z"]],
        ["INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)", [id, "a"]],
      ],
    ],
    [
      "deleteItemRow",
      () => deleteItemRow(id),
      [
        ["DELETE FROM item_tags WHERE item_id = $1", [id]],
        ["DELETE FROM items WHERE id = $1", [id]],
      ],
    ],
    [
      "insertFolderRow",
      () => insertFolderRow({ id: "f9", name: "Clients", createdAt: 5 }),
      [["INSERT INTO folders (id, name, created_at) VALUES ($1, $2, $3)", ["f9", "Clients", 5]]],
    ],
    [
      "renameFolderRow",
      () => renameFolderRow("f1", "Renamed"),
      [["UPDATE folders SET name = $2 WHERE id = $1", ["f1", "Renamed"]]],
    ],
    [
      "deleteFolderRow",
      () => deleteFolderRow("f1"),
      [
        ["UPDATE items SET folder_id = NULL WHERE folder_id = $1", ["f1"]],
        ["DELETE FROM folders WHERE id = $1", ["f1"]],
      ],
    ],
  ])("%s sends its statements in order with their parameters", async (name, run, expected) => {
    // The item is stored already, except for the case that inserts it.
    fake = installLibraryDatabase({
      ...seedOf(name === "insertItemRow" ? [] : [item]),
      folders: [{ id: "f1", name: "One", created_at: 1 }],
    });
    await run();
    expect(sent()).toEqual(expected);
  });

  it("sends each statement only after the one before it has answered", async () => {
    fake = installLibraryDatabase();
    const release = fake.hold();
    const writing = insertItemRow(item);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent()).toEqual([[insertItemSql, expect.any(Array)]]);
    release();
    await writing;
    expect(sent()).toHaveLength(4);
  });

  it("stops at a failing statement, leaving the ones before it in effect", async () => {
    fake = installLibraryDatabase();
    fake.failWhen(({ query }) => query === "INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)");
    await expect(insertItemRow(item)).rejects.toMatch(/^error returned from database/);
    expect(sent()).toHaveLength(3);
    expect(fake.items.map((row) => row.id)).toEqual([item.id]);
    expect(fake.tags).toEqual([]);
  });

  it("keeps created_at on update and touches no other column of a folder's items", async () => {
    const filed = { ...item, folderId: "f1" };
    fake = installLibraryDatabase({
      ...seedOf([filed]),
      folders: [{ id: "f1", name: "One", created_at: 1 }],
    });
    const before = { ...fake.items[0] };
    await deleteFolderRow("f1");
    expect(fake.items[0]).toEqual({ ...before, folder_id: null });
    await updateItemRow({ ...filed, folderId: null, createdAt: 1, updatedAt: 3000 });
    expect(fake.items[0]).toMatchObject({ created_at: 1000, updated_at: 3000 });
  });
});

describe("loadLibrary", () => {
  it("sends the three selects at once, without waiting for one another", async () => {
    fake = installLibraryDatabase();
    await loadLibrary();
    const release = fake.hold();
    const loading = loadLibrary();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent()).toEqual([
      ["SELECT * FROM items", []],
      ["SELECT item_id, tag FROM item_tags", []],
      ["SELECT * FROM folders", []],
      ["SELECT * FROM items", []],
      ["SELECT item_id, tag FROM item_tags", []],
      ["SELECT * FROM folders", []],
    ]);
    release();
    await loading;
  });

  it("reads back what the writes stored, folders in the database's order", async () => {
    fake = installLibraryDatabase();
    await insertFolderRow({ id: "f2", name: "Zeta", createdAt: 2 });
    await insertFolderRow({ id: "f1", name: "Alpha", createdAt: 1 });
    const older = makeItem({ id: "older", updatedAt: 10, tags: [] });
    await insertItemRow(older);
    await insertItemRow({ ...item, folderId: "f1", tags: ["b", "a"] });
    const { items, folders } = await loadLibrary();
    expect(items).toEqual([{ ...item, folderId: "f1", tags: ["a", "b"] }, older]);
    expect(folders).toEqual([
      { id: "f2", name: "Zeta", createdAt: 2 },
      { id: "f1", name: "Alpha", createdAt: 1 },
    ]);
  });

  it("fails as a whole when one select fails", async () => {
    fake = installLibraryDatabase(seedOf([item]));
    fake.failWhen(({ query }) => query === "SELECT * FROM folders");
    await expect(loadLibrary()).rejects.toBeTypeOf("string");
  });
});
