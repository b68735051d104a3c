import { DatabaseSync } from "node:sqlite";
import type { SQLInputValue, SQLOutputValue, StatementSync } from "node:sqlite";
import type { HandlerTable, HostCall } from "./fakeHost.ts";

/**
 * The host's SQL service for the Vitest layers, on Node's own SQLite. Each database URL is an
 * in-memory database that lives as long as the service, so that a close leaves its rows for the
 * next load as the host's file does; the first successful load of a URL runs the migrations given
 * for it, each in a transaction of its own. Calls bind and answer as the host does (the steps of
 * sqlServiceSteps.ts hold both to that):
 * - "$N" takes the N-th value wherever it stands and however often; any other placeholder form
 *   fails with the host's texts;
 * - null binds as NULL, a string as text, a number as a 64-bit float, anything else as the text
 *   of its JSON form;
 * - select answers the rows as plain objects keyed by column name (a BLOB as a list of byte
 *   numbers), execute answers [rows changed, last inserted row id], and a statement that writes
 *   nothing changed 0 rows;
 * - SQLite's failures come back as "error returned from database: (code: N) message", N being
 *   the extended result code.
 * A query holds one statement: unlike the host, the fake refuses a text of several.
 */
export interface FakeSqlService {
  /** "sql load", "sql select", "sql execute" and "sql close", for the fake host's table. */
  handlers: HandlerTable;
  /** The database of `url`, created and migrated as by a load and left loaded. */
  open(url: string): DatabaseSync;
  /** Closes every database. */
  dispose(): void;
}

const nonIntegerNameText = "parameters with non-integer names are not currently supported: ";
const unsupportedParameterText = "unsupported SQL parameter format: ";
const missingValueText = (placeholder: string, given: number) =>
  `parameter ${placeholder} has no value: ${given} ${given === 1 ? "value" : "values"} given`;
const notLoadedText = (url: string) => `database ${url} not loaded`;
const invalidUrlText = (url: string) => `invalid connection url: ${url}`;
const invalidArgumentText = (key: string, command: string, expected: string) =>
  `invalid args \`${key}\` for command \`${command}\`: expected ${expected}`;

// Literals and comments are skipped whole, so that only real placeholders and separators count.
const tokens =
  /'(?:[^']|'')*'?|"(?:[^"]|"")*"?|`(?:[^`]|``)*`?|\[[^\]]*\]?|--[^\n]*|\/\*[\s\S]*?(?:\*\/|$)|(?<![\w$])([?$:@][\w$]*)|(;)/g;
const comments = /--[^\n]*|\/\*[\s\S]*?(?:\*\/|$)/g;

/**
 * The name of each of the statement's parameters, by index from 1, numbered as SQLite numbers
 * them: "?" takes the next index and has no name, "?N" takes index N (the indices it skips have
 * no name), and a named one takes the next index unless its name came before.
 */
function parameterNames(query: string): (string | null)[] {
  const names: (string | null)[] = [];
  for (const match of query.matchAll(tokens)) {
    if (match[2] !== undefined) {
      const rest = query.slice(match.index + 1).replace(comments, "");
      if (rest.trim() !== "") throw new Error("the fake SQL service runs one statement per query");
      break;
    }
    const token = match[1];
    if (token === undefined) continue;
    if (token === "?") {
      names.push(null);
    } else if (/^\?[0-9]+$/.test(token)) {
      const index = Number(token.slice(1));
      while (names.length < index) names.push(null);
      names[index - 1] ??= token;
    } else if (!names.includes(token)) {
      names.push(token);
    }
  }
  return names;
}

function bindingValue(value: unknown): SQLInputValue {
  if (value === null || typeof value === "string" || typeof value === "number") return value;
  return JSON.stringify(value);
}

/** The named values for the statement, or the host's refusal of its first bad parameter. */
function bindings(query: string, values: readonly unknown[]): Record<string, SQLInputValue> {
  const named: Record<string, SQLInputValue> = {};
  for (const name of parameterNames(query)) {
    if (name === null) throw unsupportedParameterText + "?";
    if (!name.startsWith("$")) throw unsupportedParameterText + name;
    const digits = name.slice(1);
    if (!/^[0-9]+$/.test(digits)) throw nonIntegerNameText + name;
    const number = Number(digits);
    if (number === 0 || number > values.length) throw missingValueText(name, values.length);
    named[name] = bindingValue(values[number - 1]);
  }
  return named;
}

function answerValue(value: SQLOutputValue): unknown {
  if (typeof value === "bigint") return Number(value);
  if (value instanceof Uint8Array) return Array.from(value);
  return value;
}

/** Runs `work`, turning SQLite's failures into the host's error text. */
function asHost<T>(work: () => T): T {
  try {
    return work();
  } catch (error) {
    const { errcode, message } = error as { errcode?: number; message?: string };
    if (errcode === undefined) throw error;
    throw `error returned from database: (code: ${errcode}) ${message}`;
  }
}

function validUrl(url: string): boolean {
  if (!url.startsWith("sqlite:")) return false;
  const name = url.slice("sqlite:".length);
  return (
    name !== "" &&
    !name.includes("\0") &&
    !name.startsWith("/") &&
    !name.endsWith("/") &&
    !name.split("/").includes("..")
  );
}

export function createFakeSqlService(
  migrations: Readonly<Record<string, readonly string[]>> = {},
): FakeSqlService {
  const databases = new Map<string, DatabaseSync>();
  const migrated = new Set<string>();
  const loaded = new Set<string>();

  function text(call: HostCall, key: string): string {
    const value = (call.body as Record<string, unknown>)[key];
    if (typeof value !== "string") throw invalidArgumentText(key, call.operation, "a text");
    return value;
  }

  function values(call: HostCall): unknown[] {
    const value = (call.body as Record<string, unknown>).values;
    if (value === undefined || value === null) return [];
    if (!Array.isArray(value)) throw invalidArgumentText("values", call.operation, "a list");
    return value;
  }

  function load(url: string): DatabaseSync {
    if (!validUrl(url)) throw invalidUrlText(url);
    let db = databases.get(url);
    if (db === undefined) {
      // Foreign keys on, as the host's connections have them.
      db = new DatabaseSync(":memory:", { enableForeignKeyConstraints: true });
      databases.set(url, db);
    }
    if (!migrated.has(url)) {
      for (const migration of migrations[url] ?? []) runMigration(db, migration);
      migrated.add(url);
    }
    loaded.add(url);
    return db;
  }

  function runMigration(db: DatabaseSync, migration: string) {
    asHost(() => {
      db.exec("BEGIN");
      try {
        db.exec(migration);
        db.exec("COMMIT");
      } catch (error) {
        db.exec("ROLLBACK");
        throw error;
      }
    });
  }

  /** The statement of the call, prepared on its loaded database and bound. */
  function statement(call: HostCall) {
    const url = text(call, "db");
    const query = text(call, "query");
    const given = values(call);
    const db = databases.get(url);
    if (db === undefined || !loaded.has(url)) throw notLoadedText(url);
    const prepared: StatementSync = asHost(() => db.prepare(query));
    prepared.setReadBigInts(true);
    return { db, prepared, named: bindings(query, given) };
  }

  const totalChanges = (db: DatabaseSync) =>
    Number(db.prepare("SELECT total_changes() AS n").get()?.n);

  const handlers: HandlerTable = {
    "sql load": (call) => {
      const url = text(call, "db");
      load(url);
      return url;
    },
    "sql select": (call) => {
      const { prepared, named } = statement(call);
      return asHost(() => prepared.all(named)).map((row) =>
        Object.fromEntries(
          Object.entries(row).map(([column, value]) => [column, answerValue(value)]),
        ),
      );
    },
    "sql execute": (call) => {
      const { db, prepared, named } = statement(call);
      const before = totalChanges(db);
      const outcome = asHost(() => prepared.run(named));
      const changed = totalChanges(db) === before ? 0 : Number(outcome.changes);
      return [changed, Number(outcome.lastInsertRowid)];
    },
    "sql close": (call) => {
      const url = text(call, "db");
      if (!loaded.delete(url)) throw notLoadedText(url);
      return null;
    },
  };

  return {
    handlers,
    open: load,
    dispose() {
      for (const db of databases.values()) db.close();
      databases.clear();
    },
  };
}
