import { expect } from "vitest";

/** One call to the SQL service and its answer: a value, or `{ rejected: the error text }`. */
export interface SqlStep {
  what: string;
  operation: "load" | "select" | "execute" | "close";
  /** The call's arguments besides `db`. */
  args: Record<string, unknown>;
  answer: unknown;
}

/** A database of its own, which the steps find missing and build up one after the other. */
export const stepsDbUrl = "sqlite:binding-steps.db";

const rejected = (text: string) => ({ rejected: text });
const select = (what: string, query: string, values: unknown, answer: unknown): SqlStep => ({
  what,
  operation: "select",
  args: { query, values },
  answer,
});
const execute = (what: string, query: string, values: unknown, answer: unknown): SqlStep => ({
  what,
  operation: "execute",
  args: { query, values },
  answer,
});
// The last row id of a statement that inserts nothing is whatever its connection inserted last.
const anyId = expect.any(Number);

/**
 * How the SQL service binds values and answers, as steps in order. The same steps run against
 * the real program and against the tests' stand-in for it, which must answer alike.
 */
export const sqlServiceSteps: SqlStep[] = [
  select("a select before the load", "SELECT 1", [], rejected(`database ${stepsDbUrl} not loaded`)),
  { what: "the load", operation: "load", args: {}, answer: stepsDbUrl },
  execute(
    "a table made",
    "CREATE TABLE t (id TEXT PRIMARY KEY, n INTEGER, label TEXT)",
    [],
    [0, anyId],
  ),
  execute("an insert", "INSERT INTO t (id, n, label) VALUES ($1, $2, $3)", ["a", 1, "one"], [1, 1]),
  execute(
    "an insert binding $2 twice, as a float",
    "INSERT INTO t (id, n, label) VALUES ($1, $2, $2)",
    ["b", 2],
    [1, 2],
  ),
  execute(
    "a second row with the same key",
    "INSERT INTO t (id, n, label) VALUES ($1, $2, $3)",
    ["a", 3, "three"],
    rejected("error returned from database: (code: 1555) UNIQUE constraint failed: t.id"),
  ),
  select(
    "the rows, by column name",
    "SELECT id, n, label FROM t ORDER BY id",
    [],
    [
      { id: "a", n: 1, label: "one" },
      { id: "b", n: 2, label: "2.0" },
    ],
  ),
  execute("an update of every row", "UPDATE t SET n = n + $1", [10], [2, anyId]),
  execute("a statement that writes nothing", "SELECT * FROM t", [], [0, anyId]),
  select(
    "a number bound",
    "SELECT typeof($1) AS type, $1 AS value",
    [5],
    [{ type: "real", value: 5 }],
  ),
  select(
    "values that are not text, number or null, as their JSON text",
    "SELECT $1 AS flag, $2 AS list, $3 AS record",
    [true, [1, 2], { k: "v" }],
    [{ flag: "true", list: "[1,2]", record: '{"k":"v"}' }],
  ),
  select(
    "columns of every storage class",
    "SELECT x'00ff' AS bytes, 9007199254740993 AS big, NULL AS absent, 1.5 AS half",
    [],
    [{ bytes: [0, 255], big: 9007199254740992, absent: null, half: 1.5 }],
  ),
  select(
    "placeholders in literals and comments left alone",
    "SELECT '$1' AS text, $1 AS value -- and $2",
    ["x"],
    [{ text: "$1", value: "x" }],
  ),
  select("a later value alone", "SELECT $2 AS second", ["x", "y"], [{ second: "y" }]),
  select("no values as none", "SELECT 1 AS one", null, [{ one: 1 }]),
  ...[
    [":id", ":id"],
    ["@id", "@id"],
    ["?", "?"],
    ["?1", "?1"],
    // Index 1, which "?2" skips, is a parameter without a name.
    ["?2", "?"],
  ].map(([placeholder, named]) =>
    select(
      `the placeholder ${placeholder}`,
      `SELECT ${placeholder}`,
      [1, 2],
      rejected(`unsupported SQL parameter format: ${named}`),
    ),
  ),
  select(
    "a named placeholder",
    "SELECT $id",
    [1],
    rejected("parameters with non-integer names are not currently supported: $id"),
  ),
  select(
    "a placeholder past the values",
    "SELECT $1, $3",
    [1, 2],
    rejected("parameter $3 has no value: 2 values given"),
  ),
  select("$0", "SELECT $0", [1], rejected("parameter $0 has no value: 1 value given")),
  select(
    "values that are no list",
    "SELECT 1",
    "x",
    rejected("invalid args `values` for command `select`: expected a list"),
  ),
  select(
    "a syntax error",
    "SELEC 1",
    [],
    rejected('error returned from database: (code: 1) near "SELEC": syntax error'),
  ),
  select(
    "a missing table",
    "SELECT * FROM nope",
    [],
    rejected("error returned from database: (code: 1) no such table: nope"),
  ),
  { what: "the close", operation: "close", args: {}, answer: null },
  select("a select after the close", "SELECT 1", [], rejected(`database ${stepsDbUrl} not loaded`)),
  { what: "a second load", operation: "load", args: {}, answer: stepsDbUrl },
  select("the rows kept", "SELECT count(*) AS n FROM t", [], [{ n: 2 }]),
];
