// @vitest-environment jsdom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import { emptyPayload } from "../qr-model/payload.ts";
import type { Payload, PayloadKind } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { installLibraryDatabase } from "../testing/libraryTestDatabase.ts";
import type { LibrarySeed, LibraryTestDatabase } from "../testing/libraryTestDatabase.ts";
import { makeItem, seedOf } from "../testing/libraryFixtures.ts";
import { LibraryPanel } from "./LibraryPanel.tsx";
import type { LibraryItem } from "./libraryRecords.ts";
import {
  deleteFolderSql,
  deleteItemSql,
  insertFolderSql,
  insertItemSql,
  renameFolderSql,
  updateItemSql,
} from "./libraryStatements.ts";
import { libraryStore, setLibraryState } from "./libraryStore.ts";

const menu = makeItem({ id: "menu", name: "Menu", folderId: "f1", tags: ["food"], updatedAt: 30 });
const flyer = makeItem({ id: "flyer", name: "Flyer", tags: ["all", "sales"], updatedAt: 20 });
const old = makeItem({ id: "old", name: "Old", folderId: "f2", archived: true, updatedAt: 10 });
const folders = [
  { id: "f1", name: "Zeta", created_at: 1 },
  { id: "f2", name: "Alpha", created_at: 2 },
];
const library: LibrarySeed = { ...seedOf([menu, flyer, old]), folders };

const edited: Payload = { ...emptyPayload("url"), url: "https://edited.test" };

let fake: LibraryTestDatabase;
const opened = vi.fn<(item: LibraryItem) => void>();
const saved = vi.fn<(id: string) => void>();

/** Plays the App's part: the current item follows what the panel opens and saves. */
function Harness({ saveable = true, kind = "url" }: { saveable?: boolean; kind?: PayloadKind }) {
  const [payload, setPayload] = useState<Payload>(() => emptyPayload(kind));
  const [currentId, setCurrentId] = useState<string | null>(null);
  return (
    <>
      <LibraryPanel
        payload={payload}
        style={defaultStyle}
        currentId={currentId}
        saveable={saveable}
        onOpenItem={(item) => {
          opened(item);
          setPayload(item.payload);
          setCurrentId(item.id);
        }}
        onSaved={(id) => {
          saved(id);
          setCurrentId(id);
        }}
      />
      <button onClick={() => setPayload(edited)}>edit design</button>
      <button onClick={() => setCurrentId(null)}>pick kind</button>
    </>
  );
}

async function showPanel(seed: LibrarySeed = library, props: Parameters<typeof Harness>[0] = {}) {
  fake = installLibraryDatabase(seed);
  const user = userEvent.setup();
  render(
    <LanguageProvider>
      <Harness {...props} />
    </LanguageProvider>,
  );
  await settle();
  fake.calls.length = 0;
  return user;
}

// Every fake answer is a chain of microtasks; one turn of the event loop lets all of them land.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const panel = () => within(document.querySelector<HTMLElement>(".library")!);
const filters = () => within(document.querySelector<HTMLElement>(".library-filters")!);
const details = () => [...document.querySelectorAll<HTMLElement>(".library-detail")];
const itemEditor = () => within(details()[0]);
const folderEditor = () => within(details().at(-1)!);
const headings = () =>
  [...document.querySelectorAll(".library-scroll .source-heading")].map((h) => h.textContent);
const rowNames = () =>
  [...document.querySelectorAll(".library-row .library-label > span")].map((s) => s.textContent);
const row = (name: string) => screen.getByText(name).closest("button")!;
const button = (name: string) => panel().getByRole("button", { name });
const queries = () => fake.statements().map((s) => s.query);
const executed = (query: string) => fake.statements().filter((s) => s.query === query);

beforeEach(() => {
  localStorage.setItem("vey.language", "en");
  setLibraryState({ loaded: false, loading: false, items: [], folders: [], error: null });
  opened.mockClear();
  saved.mockClear();
});
afterEach(() => {
  cleanup();
  fake.remove();
});

describe("the head", () => {
  it("saves a new item, then offers Update and Save as new for it", async () => {
    const user = await showPanel();
    expect(panel().queryByRole("button", { name: "Update" })).toBeNull();
    await user.click(button("Save"));
    await settle();
    const [id] = saved.mock.calls[0];
    expect(fake.items.find((r) => r.id === id)).toMatchObject({ name: "URL", folder_id: null });
    expect(panel().queryByRole("button", { name: "Save" })).toBeNull();
    expect(itemEditor().getByLabelText("Name")).toHaveProperty("value", "URL");

    await user.click(screen.getByRole("button", { name: "edit design" }));
    await user.click(button("Update"));
    await settle();
    expect(fake.items.find((r) => r.id === id)).toMatchObject({
      name: "URL",
      payload: JSON.stringify(edited),
    });

    await user.click(button("Save as new"));
    await settle();
    const [second] = saved.mock.calls[1];
    expect(second).not.toBe(id);
    expect(fake.items.find((r) => r.id === second)?.name).toBe("URL 2");
    expect(row("URL 2").classList.contains("selected")).toBe(true);
    expect(row("URL").classList.contains("selected")).toBe(false);
  });

  it("shows Save again once the App lets go of the item", async () => {
    const user = await showPanel();
    await user.click(row("Flyer"));
    expect(button("Update")).toBeDefined();
    await user.click(screen.getByRole("button", { name: "pick kind" }));
    expect(button("Save")).toBeDefined();
  });

  it.each([
    ["without a current item", ["Save"]],
    ["with a current item", ["Update", "Save as new"]],
  ])("disables the save buttons %s while the design cannot be drawn", async (_, names) => {
    const user = await showPanel(library, { saveable: false });
    if (names.length > 1) await user.click(row("Flyer"));
    for (const name of names) expect(button(name)).toHaveProperty("disabled", true);
  });

  it.each([
    ["en", "url", "URL 2"],
    ["es", "text", "Texto 2"],
  ] as const)(
    "in %s names a second %s design %s, archived items counting",
    async (lang, kind, name) => {
      localStorage.setItem("vey.language", lang);
      const taken = makeItem({ name: name.replace(/ 2$/, ""), archived: true });
      const user = await showPanel(seedOf([taken]), { kind });
      await user.click(panel().getAllByRole("button")[0]);
      await settle();
      expect(fake.items.at(-1)?.name).toBe(name);
    },
  );

  it.each([
    ["Zeta", "f1"],
    ["All folders", null],
    ["No folder", null],
  ])("saving with the folder filter on %s puts the item in %s", async (choice, folderId) => {
    const user = await showPanel();
    await user.selectOptions(filters().getByLabelText("Folder"), choice);
    await user.click(button("Save"));
    await settle();
    expect(executed(insertItemSql)[0].values[2]).toBe(folderId);
  });

  it("saving while archived items are shown opens the editor on an item the list leaves out", async () => {
    const user = await showPanel();
    await user.click(filters().getByLabelText("Show archived"));
    await user.click(button("Save"));
    await settle();
    expect(rowNames()).toEqual(["Old"]);
    expect(itemEditor().getByLabelText("Name")).toHaveProperty("value", "URL");
  });

  it("leaves the editor and the current item alone when the save fails", async () => {
    const user = await showPanel();
    fake.failWhen(({ query }) => query === insertItemSql);
    await user.click(button("Save"));
    await settle();
    expect(saved).not.toHaveBeenCalled();
    expect(details()).toHaveLength(0);
    expect(panel().getByText("The change could not be saved. Try again.")).toBeDefined();
  });
});

describe("the list", () => {
  it("shows Loading… while the first load is under way, then the empty note", async () => {
    fake = installLibraryDatabase();
    const release = fake.hold();
    render(
      <LanguageProvider>
        <Harness />
      </LanguageProvider>,
    );
    expect(panel().getByText("Loading…")).toBeDefined();
    release();
    await settle();
    expect(panel().getByText("Codes you save are kept here.")).toBeDefined();
  });

  it("shows the load error, and no match for a filter that lets nothing through", async () => {
    fake = installLibraryDatabase(library);
    fake.failWhen(({ operation }) => operation === "select");
    render(
      <LanguageProvider>
        <Harness />
      </LanguageProvider>,
    );
    await settle();
    expect(
      panel().getByText("The library could not be opened. Everything else works as usual."),
    ).toBeDefined();
    cleanup();

    const user = await showPanel();
    await user.type(filters().getByPlaceholderText("Search"), "zzz");
    expect(panel().getByText("Nothing matches this filter.")).toBeDefined();
  });

  it.each<[string, string, (string | null)[], string[]]>([
    ["all folders", "All folders", ["Alpha", "Zeta", "No folder"], ["Menu", "Flyer"]],
    ["one folder", "Zeta", ["Alpha", "Zeta"], ["Menu"]],
    ["no folder", "No folder", ["Alpha", "Zeta", "No folder"], ["Flyer"]],
  ])(
    "with the filter on %s shows every folder's heading by name",
    async (_, choice, heads, names) => {
      const user = await showPanel();
      await user.selectOptions(filters().getByLabelText("Folder"), choice);
      expect(headings()).toEqual(heads);
      expect(rowNames()).toEqual(names);
    },
  );

  it("lists the folder choices in the store's order, a new folder last", async () => {
    const user = await showPanel();
    await user.click(button("New folder"));
    await user.keyboard("Beta");
    await user.click(button("Create"));
    await settle();
    const options = within(filters().getByLabelText("Folder")).getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([
      "All folders",
      "Zeta",
      "Alpha",
      "Beta",
      "No folder",
    ]);
    expect(headings()).toEqual(["Alpha", "Beta", "Zeta", "No folder"]);
  });

  it("puts every item under one No folder heading when there are no folders", async () => {
    await showPanel(seedOf([menu, flyer].map((item) => ({ ...item, folderId: null }))));
    expect(headings()).toEqual(["No folder"]);
    expect(rowNames()).toEqual(["Menu", "Flyer"]);
  });

  it("shows a row's tags under its name and its thumbnail", async () => {
    await showPanel();
    expect(row("Flyer").querySelector(".library-tags")?.textContent).toBe("all, sales");
    expect(row("Flyer").querySelector(".library-thumb svg")).not.toBeNull();
    expect(row("Menu").querySelector(".library-tags")?.textContent).toBe("food");
  });

  it("opens a pressed row in the editor and moves the selection mark", async () => {
    const user = await showPanel();
    await user.click(row("Menu"));
    expect(opened).toHaveBeenLastCalledWith(libraryStore.items.find((i) => i.id === "menu"));
    expect(row("Menu").classList.contains("selected")).toBe(true);
    await user.click(row("Flyer"));
    expect(row("Menu").classList.contains("selected")).toBe(false);
    expect(row("Flyer").classList.contains("selected")).toBe(true);
    expect(itemEditor().getByLabelText("Name")).toHaveProperty("value", "Flyer");
  });
});

describe("the tag choice", () => {
  it("tells the tag spelled all apart from All tags", async () => {
    const user = await showPanel();
    const choice = filters().getByLabelText("Tags");
    const entries = within(choice).getAllByRole<HTMLOptionElement>("option");
    expect(entries.map((o) => o.textContent)).toEqual(["All tags", "all", "food", "sales"]);
    await user.selectOptions(choice, entries[1]);
    expect(rowNames()).toEqual(["Flyer"]);
    await user.selectOptions(choice, entries[0]);
    expect(rowNames()).toEqual(["Menu", "Flyer"]);
  });

  it("keeps a chosen tag that its last item loses, until another is chosen", async () => {
    const user = await showPanel();
    const choice = filters().getByLabelText<HTMLSelectElement>("Tags");
    await user.selectOptions(choice, "food");
    await user.click(row("Menu"));
    const tags = itemEditor().getByLabelText("Tags");
    await user.clear(tags);
    await user.tab();
    await settle();
    expect(panel().getByText("Nothing matches this filter.")).toBeDefined();
    expect(choice.selectedOptions[0].textContent).toBe("food");
    await user.selectOptions(choice, "All tags");
    expect(rowNames()).toEqual(["Menu", "Flyer"]);
  });
});

describe("the item editor", () => {
  it.each([
    ["unchanged", "", null],
    ["made of blanks", "{Control>}a{/Control}   ", null],
    ["changed, trimmed", "{Control>}a{/Control}  Lunch  ", "Lunch"],
  ])("writes the name on leaving the field only when it is %s", async (_, keys, written) => {
    const user = await showPanel();
    await user.click(row("Menu"));
    const name = itemEditor().getByLabelText("Name");
    await user.click(name);
    if (keys) await user.keyboard(keys);
    await user.tab();
    await settle();
    expect(executed(updateItemSql).map((s) => s.values[1])).toEqual(written ? [written] : []);
    if (!written && keys) expect(name).toHaveProperty("value", "   ");
  });

  it("writes the tags on every leaving of the field, and the item moves to the head", async () => {
    const user = await showPanel();
    await user.click(row("Flyer"));
    await user.click(itemEditor().getByLabelText("Tags"));
    await user.tab();
    await settle();
    expect(queries()).toEqual([
      updateItemSql,
      "DELETE FROM item_tags WHERE item_id = $1",
      "INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)",
      "INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)",
    ]);
    expect(rowNames()).toEqual(["Menu", "Flyer"]);
    expect(libraryStore.items[0].id).toBe("flyer");

    await user.click(itemEditor().getByLabelText("Tags"));
    await user.keyboard("{Control>}a{/Control}Sales,  Summer  Fun");
    await user.tab();
    await settle();
    expect(itemEditor().getByLabelText("Tags")).toHaveProperty("value", "sales, summer fun");
  });

  it("moves and archives the item, and keeps its editor open once the list drops it", async () => {
    const user = await showPanel();
    await user.click(row("Flyer"));
    await user.selectOptions(itemEditor().getByLabelText("Folder"), "Alpha");
    await settle();
    expect(fake.items.find((r) => r.id === "flyer")?.folder_id).toBe("f2");
    await user.click(itemEditor().getByLabelText("Archived"));
    await settle();
    expect(fake.items.find((r) => r.id === "flyer")?.archived).toBe(1);
    expect(rowNames()).toEqual(["Menu"]);
    expect(itemEditor().getByLabelText("Archived")).toHaveProperty("checked", true);
  });
});

describe("deleting", () => {
  it("needs two presses, and arming one delete button disarms the other", async () => {
    const user = await showPanel();
    await user.selectOptions(filters().getByLabelText("Folder"), "Zeta");
    await user.click(row("Menu"));
    await user.click(itemEditor().getByRole("button", { name: "Delete" }));
    expect(itemEditor().getByRole("button", { name: "Click again to delete" })).toBeDefined();
    await user.click(folderEditor().getByRole("button", { name: "Delete folder" }));
    expect(itemEditor().getByRole("button", { name: "Delete" })).toBeDefined();
    expect(folderEditor().getByRole("button", { name: "Click again to delete" })).toBeDefined();
    await user.click(row("Menu"));
    expect(folderEditor().getByRole("button", { name: "Delete folder" })).toBeDefined();
    expect(fake.statements()).toEqual([]);
  });

  it("deletes the item on the second press and closes its editor at once", async () => {
    const user = await showPanel();
    await user.click(row("Flyer"));
    await user.click(itemEditor().getByRole("button", { name: "Delete" }));
    const release = fake.hold();
    await user.click(itemEditor().getByRole("button", { name: "Click again to delete" }));
    expect(details()).toHaveLength(0);
    expect(executed("DELETE FROM item_tags WHERE item_id = $1")[0].values).toEqual(["flyer"]);
    release();
    await settle();
    expect(rowNames()).toEqual(["Menu"]);
    expect(fake.items.map((r) => r.id)).toEqual(["menu", "old"]);
  });

  it("deletes the folder on the second press; its items show under No folder", async () => {
    const user = await showPanel();
    await user.selectOptions(filters().getByLabelText("Folder"), "Zeta");
    await user.click(folderEditor().getByRole("button", { name: "Delete folder" }));
    await user.click(folderEditor().getByRole("button", { name: "Click again to delete" }));
    expect(filters().getByLabelText<HTMLSelectElement>("Folder").value).toBe("all");
    await settle();
    expect(queries()).toEqual([
      "UPDATE items SET folder_id = NULL WHERE folder_id = $1",
      deleteFolderSql,
    ]);
    expect(headings()).toEqual(["Alpha", "No folder"]);
    expect(rowNames()).toEqual(["Menu", "Flyer"]);
    expect(executed(deleteItemSql)).toEqual([]);
  });
});

describe("folders", () => {
  it("renames the filtered folder on every leaving of a field that is not blank", async () => {
    const user = await showPanel();
    await user.selectOptions(filters().getByLabelText("Folder"), "Zeta");
    const name = folderEditor().getByLabelText("Folder name");
    expect(name).toHaveProperty("value", "Zeta");
    await user.click(name);
    await user.tab();
    await user.click(name);
    await user.keyboard("{Control>}a{/Control} ");
    await user.tab();
    await user.click(name);
    await user.keyboard("{Control>}a{/Control} Menus ");
    await user.tab();
    await settle();
    expect(executed(renameFolderSql).map((s) => s.values)).toEqual([
      ["f1", "Zeta"],
      ["f1", "Menus"],
    ]);
    expect(headings()).toEqual(["Alpha", "Menus"]);
  });

  it("opens the new-folder field focused, with Create off while it is blank", async () => {
    const user = await showPanel();
    await user.click(button("New folder"));
    const field = filters().getByPlaceholderText("Folder name");
    expect(document.activeElement).toBe(field);
    expect(button("Create")).toHaveProperty("disabled", true);
    await user.keyboard("  ");
    expect(button("Create")).toHaveProperty("disabled", true);
    await user.click(button("Cancel"));
    expect(button("New folder")).toBeDefined();
    expect(fake.statements()).toEqual([]);
  });

  it.each([
    ["succeeds", false, ["Alpha", "Clients", "Zeta", "No folder"]],
    ["fails", true, ["Alpha", "Zeta", "No folder"]],
  ])("closes the new-folder field when the creation %s", async (_, fail, heads) => {
    const user = await showPanel();
    if (fail) fake.failWhen(({ query }) => query === insertFolderSql);
    await user.click(button("New folder"));
    await user.keyboard("  Clients ");
    await user.click(button("Create"));
    await settle();
    expect(executed(insertFolderSql)[0].values[1]).toBe("Clients");
    expect(filters().queryByPlaceholderText("Folder name")).toBeNull();
    expect(headings()).toEqual(heads);
    expect(filters().getByLabelText<HTMLSelectElement>("Folder").value).toBe("all");
  });
});
