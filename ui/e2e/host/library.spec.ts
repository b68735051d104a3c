import { execFile, spawn } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);

let program: HostProgram | undefined;
afterEach(async () => {
  await program?.stop();
  program = undefined;
});

const databaseOf = (dataHome: string) => join(dataHome, "app.vey.desktop", "vey.db");

/** The rows of a query, read by the sqlite3 shell (which prints nothing for no rows). */
async function query<Row = Record<string, unknown>>(db: string, sql: string): Promise<Row[]> {
  const { stdout } = await run("sqlite3", ["-json", db, sql]);
  return stdout.trim() === "" ? [] : (JSON.parse(stdout) as Row[]);
}

/** Starts the program in English with the library column shown. */
async function startWithLibrary(dataHome?: string): Promise<HostProgram> {
  const started = await HostProgram.start({ dataHome });
  await started.session.execute(`localStorage.setItem("vey.language", "en");
    localStorage.setItem("vey.library.open", "1");
    window.__beforeReload = true; location.reload();`);
  await started.waitFor("!window.__beforeReload && document.querySelector('section.library')");
  return started;
}

const library = "//section[@class='library']";
const button = (label: string) => `${library}//button[normalize-space()='${label}']`;
const row = (name: string) =>
  `${library}//button[contains(@class,'library-row')][.//span[@class='library-label']/span[normalize-space()='${name}']]`;
const field = (label: string) => `${library}//label[@class='field'][span='${label}']`;
const contentField = ".inspector label.field input";
const backspace = "\uE003";
// Every listed row has drawn its code.
const thumbsDrawn = `[...document.querySelectorAll("section.library .library-row")].every(
  (row) => row.querySelector(".library-thumb svg path[data-qr='body']"))`;

/** What the panel shows: list entries in order ("[folder]" headings, "name (tags)" rows). */
interface PanelView {
  entries: string[];
  folderChoices: string[];
  tagChoices: string[];
  error: string | null;
}

function panelView(target: HostProgram): Promise<PanelView> {
  return target.session.execute<PanelView>(`
    const panel = document.querySelector("section.library");
    const texts = (select) => [...select.options].map((option) => option.text);
    const [folders, tags] = panel.querySelectorAll(".library-filters select");
    return {
      entries: [...panel.querySelectorAll(".library-scroll > h3, .library-scroll > .library-row")].map(
        (entry) => entry.tagName === "H3" ? "[" + entry.textContent + "]" :
          entry.querySelector(".library-label > span").textContent +
          (entry.querySelector(".library-tags") ? " (" + entry.querySelector(".library-tags").textContent + ")" : "")),
      folderChoices: texts(folders),
      tagChoices: texts(tags),
      error: panel.querySelector(".library-head .error-line")?.textContent ?? null,
    };`);
}

/** Waits until the panel shows `expected` (compared in full); fails with the last view seen. */
async function expectPanel(target: HostProgram, expected: Partial<PanelView>): Promise<void> {
  const deadline = Date.now() + 8_000;
  let view: PanelView;
  for (;;) {
    view = await panelView(target);
    const shown = Object.fromEntries(
      Object.keys(expected).map((key) => [key, view[key as keyof PanelView]]),
    );
    if (JSON.stringify(shown) === JSON.stringify(expected) || Date.now() > deadline) {
      expect(shown).toEqual(expected);
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Types more of the URL, then saves through the given button and waits for the new row. */
async function saveDesign(target: HostProgram, moreUrl: string, label: string, name: string) {
  await target.session.type(contentField, moreUrl);
  await target.waitFor(`document.querySelector('.artboard svg')`);
  await target.session.click(button(label));
  await target.waitFor(
    `document.evaluate(${JSON.stringify(row(name))}, document, null, 9, null).singleNodeValue`,
  );
}

/** Replaces a text field of the item editor and leaves it, which writes it. */
async function editField(target: HostProgram, label: string, text: string): Promise<void> {
  const input = `${field(label)}/input`;
  const length = await target.session.execute<number>(
    `return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.value.length;`,
    input,
  );
  await target.session.type(input, backspace.repeat(length) + text);
  await target.session.click(`${library}//h2`);
}

async function pressTwice(target: HostProgram, first: string, second: string) {
  await target.session.click(button(first));
  await target.session.click(button(second));
}

describe("the library in the real program", () => {
  it("keeps what was saved, tagged, archived, filed, renamed and deleted across a restart", async () => {
    program = await startWithLibrary();
    const { dataHome } = program;
    await expectPanel(program, { entries: [], error: null });

    await saveDesign(program, "a.io", "Save", "URL");
    await saveDesign(program, "/b", "Save as new", "URL 2");
    await saveDesign(program, "/c", "Save as new", "URL 3");
    await expectPanel(program, { entries: ["[No folder]", "URL 3", "URL 2", "URL"] });

    await program.session.click(button("New folder"));
    await program.session.type(`${library}//div[@class='library-newfolder']/input`, "Clients");
    await program.session.click(button("Create"));

    // The first design: renamed, tagged and moved into the new folder.
    await program.session.click(row("URL"));
    await editField(program, "Name", "Home page");
    await editField(program, "Tags", "Summer,  sales, SALES");
    await program.session.click(`${field("Folder")}/select/option[normalize-space()='Clients']`);
    // The second: archived, so the list leaves it out until archived items are shown.
    await program.session.click(row("URL 2"));
    await program.session.click(
      `${library}//div[@class='library-detail']//label[@class='check']/input`,
    );
    // The third: tagged, then deleted with two presses.
    await program.session.click(row("URL 3"));
    await editField(program, "Tags", "old");
    await expectPanel(program, {
      entries: ["[Clients]", "Home page (sales, summer)", "[No folder]", "URL 3 (old)"],
    });
    await pressTwice(program, "Delete", "Click again to delete");
    const afterEdits: Partial<PanelView> = {
      entries: ["[Clients]", "Home page (sales, summer)"],
      folderChoices: ["All folders", "Clients", "No folder"],
      tagChoices: ["All tags", "sales", "summer"],
      error: null,
    };
    await expectPanel(program, afterEdits);

    await program.session.closeWindow().catch(() => {});
    expect((await program.exited).code).toBe(0);
    await program.stop({ keepData: true });

    program = await startWithLibrary(dataHome);
    await expectPanel(program, afterEdits);
    await program.waitFor(thumbsDrawn);
    // Archived items are shown on their own; every folder keeps its heading.
    await program.session.click(
      `${library}//div[@class='library-filters']//label[@class='check']/input`,
    );
    await expectPanel(program, { entries: ["[Clients]", "[No folder]", "URL 2"] });
    await program.waitFor(thumbsDrawn);

    const db = databaseOf(dataHome);
    const folders = await query<{ id: string; name: string }>(db, "SELECT id, name FROM folders");
    expect(folders.map((folder) => folder.name)).toEqual(["Clients"]);
    expect(
      await query(
        db,
        `SELECT name, folder_id, kind, json_extract(payload, '$.url') AS url, archived,
                updated_at > created_at AS edited
           FROM items ORDER BY name`,
      ),
    ).toEqual([
      {
        name: "Home page",
        folder_id: folders[0].id,
        kind: "url",
        url: "a.io",
        archived: 0,
        edited: 1,
      },
      { name: "URL 2", folder_id: null, kind: "url", url: "a.io/b", archived: 1, edited: 1 },
    ]);
    expect(
      await query(
        db,
        "SELECT name, tag FROM item_tags JOIN items ON items.id = item_id ORDER BY name, tag",
      ),
    ).toEqual([
      { name: "Home page", tag: "sales" },
      { name: "Home page", tag: "summer" },
    ]);
    // Nothing of the deleted design stays behind, its tag included.
    expect(await query(db, "SELECT item_id FROM item_tags WHERE tag = 'old'")).toEqual([]);
  });

  it("says a refused write could not be saved and shows what the database holds", async () => {
    program = await startWithLibrary();
    await saveDesign(program, "a.io", "Save", "URL");
    const db = databaseOf(program.dataHome);
    // A design the panel has not seen, written past it.
    await run("sqlite3", [
      db,
      `INSERT INTO items SELECT 'outside', 'From outside', NULL, kind, payload, style, 0,
         created_at, updated_at - 1 FROM items`,
    ]);

    // Another connection holds the write lock for longer than the program waits for it.
    const holder = spawn("sqlite3", [db], { stdio: ["pipe", "pipe", "inherit"] });
    const locked = new Promise<void>((resolve) =>
      holder.stdout.on("data", (chunk: Buffer) => {
        if (chunk.toString().includes("locked")) resolve();
      }),
    );
    holder.stdin.write("BEGIN IMMEDIATE;\nSELECT 'locked';\n");
    await locked;
    try {
      await program.session.click(row("URL"));
      await editField(program, "Name", "Renamed");
      await expectPanel(program, {
        entries: ["[No folder]", "URL", "From outside"],
        error: "The change could not be saved. Try again.",
      });
    } finally {
      holder.stdin.end("ROLLBACK;\n");
      await new Promise((resolve) => holder.once("exit", resolve));
    }
    expect(await query(db, "SELECT name FROM items ORDER BY name")).toEqual([
      { name: "From outside" },
      { name: "URL" },
    ]);
  });
});
