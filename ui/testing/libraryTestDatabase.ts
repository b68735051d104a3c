import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import type { DatabaseSync } from "node:sqlite";
import { fileURLToPath } from "node:url";
import { installFakeHost } from "./fakeHost.ts";
import type { Handler, HandlerTable, HostCall, OperationKey } from "./fakeHost.ts";
import { createFakeSqlService } from "./fakeSqlService.ts";
import { libraryDbUrl } from "../bridge/libraryDb.ts";
import type { SqlValue } from "../bridge/libraryDb.ts";
import type { FolderRow, ItemRow, TagRow } from "../library/libraryRecords.ts";

/**
 * The library's migration: the very bytes that the program embeds and runs. (A path rather than a
 * URL, which under jsdom would be the page's URL class.)
 */
const createLibrarySql = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), "../../src/services/sql/create_library.sql"),
  "utf8",
);

/** One select or execute as the host received it. */
export interface Statement {
  operation: string;
  query: string;
  values: SqlValue[];
}

/**
 * The library's database for tests: a real SQLite database made by the library's own migration,
 * behind the fake host's SQL service, loaded already as after an earlier start of the page.
 */
export interface LibraryTestDatabase {
  /** The rows of each table as they stand now, in the order they were inserted. */
  readonly items: ItemRow[];
  readonly tags: TagRow[];
  readonly folders: FolderRow[];
  /** Every call that reached the host, loads included. */
  calls: HostCall[];
  /** Every select and execute, in the order sent. */
  statements(): Statement[];
  /** From now on the load and every statement that `test` picks fail with a service error. */
  failWhen(test: (call: { operation: string; query?: string }) => boolean): void;
  /**
   * From now on holds the answers of the calls that `which` picks (all by default) until the
   * returned function is called. The statements themselves take effect when they arrive.
   */
  hold(which?: (call: HostCall) => boolean): () => void;
  remove(): void;
}

/** Rows to store before the test, as they are; they need not satisfy the foreign keys. */
export interface LibrarySeed {
  items?: ItemRow[];
  tags?: TagRow[];
  folders?: FolderRow[];
}

const readOnlyText = "error returned from database: (code: 8) attempt to write a readonly database";

function insertRows(db: DatabaseSync, table: string, rows: readonly object[]) {
  for (const row of rows) {
    const columns = Object.keys(row);
    const marks = columns.map(() => "?").join(", ");
    db.prepare(`INSERT INTO ${table} (${columns.join(", ")}) VALUES (${marks})`).run(
      ...(Object.values(row) as SqlValue[]),
    );
  }
}

const rowsOf = <Row>(db: DatabaseSync, table: string) =>
  db
    .prepare(`SELECT * FROM ${table} ORDER BY rowid`)
    .all()
    .map((row) => ({ ...row }) as Row);

export function installLibraryDatabase(seed: LibrarySeed = {}): LibraryTestDatabase {
  const sql = createFakeSqlService({ [libraryDbUrl]: [createLibrarySql] });
  const db = sql.open(libraryDbUrl);
  db.exec("PRAGMA foreign_keys = OFF");
  insertRows(db, "folders", seed.folders ?? []);
  insertRows(db, "items", seed.items ?? []);
  insertRows(db, "item_tags", seed.tags ?? []);
  db.exec("PRAGMA foreign_keys = ON");

  let failing: (call: { operation: string; query?: string }) => boolean = () => false;
  const handlers: HandlerTable = {};
  for (const [operation, handler] of Object.entries(sql.handlers) as [OperationKey, Handler][]) {
    handlers[operation] = (call, scripted) => {
      const { query } = call.body as { query?: string };
      if (failing({ operation: call.operation, query })) throw readOnlyText;
      return handler(call, scripted);
    };
  }
  const host = installFakeHost({ handlers });

  return {
    get items() {
      return rowsOf<ItemRow>(db, "items");
    },
    get tags() {
      return rowsOf<TagRow>(db, "item_tags");
    },
    get folders() {
      return rowsOf<FolderRow>(db, "folders");
    },
    calls: host.calls,
    statements: () =>
      host.calls
        .filter((call) => call.operation === "select" || call.operation === "execute")
        .map((call) => {
          const body = call.body as { query: string; values: SqlValue[] };
          return { operation: call.operation, query: body.query, values: body.values };
        }),
    failWhen(test) {
      failing = test;
    },
    hold: host.hold,
    remove() {
      host.remove();
      sql.dispose();
    },
  };
}
