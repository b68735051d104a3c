import { invoke } from "./invoke.ts";

/** The library database; the host resolves the name inside the program's data folder. */
export const libraryDbUrl = "sqlite:vey.db";

/** A positional parameter: bound in order to "$1", "$2", ... */
export type SqlValue = string | number | null;

/** The one way to the library database. */
export interface LibraryDb {
  /** The result rows, one object per row keyed by column name. */
  select<Row = Record<string, unknown>>(query: string, values: readonly SqlValue[]): Promise<Row[]>;
  /** Runs a statement; its answer (rows affected, last row id) is of no use to the library. */
  execute(query: string, values: readonly SqlValue[]): Promise<void>;
}

let opening: Promise<LibraryDb> | null = null;

async function open(): Promise<LibraryDb> {
  const db = await invoke<string>("sql", "load", { db: libraryDbUrl });
  return {
    select: <Row>(query: string, values: readonly SqlValue[]) =>
      invoke<Row[]>("sql", "select", { db, query, values }),
    execute: async (query, values) => {
      await invoke("sql", "execute", { db, query, values });
    },
  };
}

/**
 * The database handle, loaded by the first call and kept for the page's life. Calls made while
 * that load is under way wait for it rather than sending loads of their own; a failed load
 * keeps nothing, so the next call tries again.
 */
export function libraryDb(): Promise<LibraryDb> {
  if (opening === null) {
    const attempt = open();
    opening = attempt;
    attempt.catch(() => {
      if (opening === attempt) opening = null;
    });
  }
  return opening;
}
