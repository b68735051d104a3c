import { installFakeHost } from "../bridge/fakeHost.ts";
import type { HostCall } from "../bridge/fakeHost.ts";
import type { SqlValue } from "../bridge/libraryDb.ts";
import type { FolderRow, ItemRow, TagRow } from "./libraryRecords.ts";
import {
  deleteFolderSql,
  deleteItemSql,
  deleteTagsSql,
  insertFolderSql,
  insertItemSql,
  insertTagSql,
  renameFolderSql,
  selectFoldersSql,
  selectItemsSql,
  selectTagsSql,
  unfileItemsSql,
  updateItemSql,
} from "./libraryStatements.ts";

/** One select or execute as the host received it. */
export interface Statement {
  operation: string;
  query: string;
  values: SqlValue[];
}

/**
 * A stand-in for the host's SQL service that keeps the library's three tables in memory and
 * understands exactly the library's statements, with the keys and references of the real
 * schema; for tests.
 */
export interface FakeLibraryDatabase {
  items: ItemRow[];
  tags: TagRow[];
  folders: FolderRow[];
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

export interface LibrarySeed {
  items?: ItemRow[];
  tags?: TagRow[];
  folders?: FolderRow[];
}

class SqlError extends Error {}

export function installFakeLibraryDatabase(seed: LibrarySeed = {}): FakeLibraryDatabase {
  const db = {
    items: structuredClone(seed.items ?? []),
    tags: structuredClone(seed.tags ?? []),
    folders: structuredClone(seed.folders ?? []),
  };
  let failing: (call: { operation: string; query?: string }) => boolean = () => false;

  const host = installFakeHost({
    handlers: { "sql load": respond, "sql select": respond, "sql execute": respond },
  });

  function respond(call: HostCall): unknown {
    const body = call.body as { db?: string; query?: string; values?: SqlValue[] };
    if (failing({ operation: call.operation, query: body.query })) {
      throw "error returned from database: (code: 8) attempt to write a readonly database";
    }
    if (call.service !== "sql") throw `Command ${call.service}.${call.operation} not found`;
    if (call.operation === "load") return body.db;
    if (body.db !== "sqlite:vey.db") throw `database ${body.db} not loaded`;
    try {
      if (call.operation === "select") return select(body.query ?? "");
      if (call.operation === "execute") return [execute(body.query ?? "", body.values ?? []), 0];
    } catch (error) {
      if (error instanceof SqlError) throw error.message;
      throw error;
    }
    throw `Command sql.${call.operation} not allowed by ACL`;
  }

  function select(query: string): object[] {
    if (query === selectItemsSql) return structuredClone(db.items);
    if (query === selectTagsSql) return structuredClone(db.tags);
    if (query === selectFoldersSql) return structuredClone(db.folders);
    throw new SqlError(`unknown select: ${query}`);
  }

  function constraint(holds: boolean, what: string) {
    if (!holds) throw new SqlError(`error returned from database: (code: 19) ${what}`);
  }

  const folderExists = (id: SqlValue) => id === null || db.folders.some((f) => f.id === id);

  function execute(query: string, v: SqlValue[]): number {
    const text = (i: number) => v[i] as string;
    const int = (i: number) => v[i] as number;
    switch (query) {
      case insertItemSql:
        constraint(!db.items.some((row) => row.id === v[0]), "UNIQUE constraint failed: items.id");
        constraint(folderExists(v[2]), "FOREIGN KEY constraint failed");
        db.items.push({
          id: text(0),
          name: text(1),
          folder_id: v[2] as string | null,
          kind: text(3),
          payload: text(4),
          style: text(5),
          archived: int(6),
          created_at: int(7),
          updated_at: int(8),
        });
        return 1;
      case updateItemSql: {
        const row = db.items.find((r) => r.id === v[0]);
        if (!row) return 0;
        constraint(folderExists(v[2]), "FOREIGN KEY constraint failed");
        Object.assign(row, {
          name: text(1),
          folder_id: v[2],
          kind: text(3),
          payload: text(4),
          style: text(5),
          archived: int(6),
          updated_at: int(7),
        });
        return 1;
      }
      case deleteTagsSql:
        return removeWhere(db.tags, (row) => row.item_id === v[0]);
      case insertTagSql:
        constraint(
          !db.tags.some((row) => row.item_id === v[0] && row.tag === v[1]),
          "UNIQUE constraint failed: item_tags.item_id, item_tags.tag",
        );
        constraint(
          db.items.some((row) => row.id === v[0]),
          "FOREIGN KEY constraint failed",
        );
        db.tags.push({ item_id: text(0), tag: text(1) });
        return 1;
      case deleteItemSql:
        removeWhere(db.tags, (row) => row.item_id === v[0]);
        return removeWhere(db.items, (row) => row.id === v[0]);
      case insertFolderSql:
        constraint(!db.folders.some((f) => f.id === v[0]), "UNIQUE constraint failed: folders.id");
        db.folders.push({ id: text(0), name: text(1), created_at: int(2) });
        return 1;
      case renameFolderSql: {
        const row = db.folders.find((f) => f.id === v[0]);
        if (row) row.name = text(1);
        return row ? 1 : 0;
      }
      case unfileItemsSql: {
        const rows = db.items.filter((row) => row.folder_id === v[0]);
        for (const row of rows) row.folder_id = null;
        return rows.length;
      }
      case deleteFolderSql:
        for (const row of db.items) if (row.folder_id === v[0]) row.folder_id = null;
        return removeWhere(db.folders, (row) => row.id === v[0]);
    }
    throw new SqlError(`unknown statement: ${query}`);
  }

  function removeWhere<T>(rows: T[], doomed: (row: T) => boolean): number {
    let removed = 0;
    for (let i = rows.length - 1; i >= 0; i--) {
      if (doomed(rows[i])) {
        rows.splice(i, 1);
        removed++;
      }
    }
    return removed;
  }

  return {
    ...db,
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
    remove: host.remove,
  };
}
