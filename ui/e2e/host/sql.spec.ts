import { execFile } from "node:child_process";
import { stat } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { sqlServiceSteps, stepsDbUrl } from "../../testing/sqlServiceSteps.ts";
import { HostProgram } from "./hostProgram.ts";

const run = promisify(execFile);

let program: HostProgram | undefined;
afterEach(async () => {
  await program?.stop();
  program = undefined;
});

async function shell(db: string, sql: string): Promise<string> {
  const { stdout } = await run("sqlite3", [db, sql]);
  return stdout.trim();
}

describe("the library database from the page", () => {
  it("refuses a select before the load, then creates the database in WAL mode with its migration", async () => {
    // A new profile: the library column is closed, so nothing has opened the database yet.
    program = await HostProgram.start();
    const { session } = program;
    const db = join(program.dataHome, "app.vey.desktop", "vey.db");

    expect(
      await session.invoke("sql", "select", { db: "sqlite:vey.db", query: "SELECT 1", values: [] }),
    ).toEqual({ rejected: "database sqlite:vey.db not loaded" });
    await expect(stat(db)).rejects.toThrow();

    expect(await session.invoke("sql", "load", { db: "sqlite:vey.db" })).toBe("sqlite:vey.db");
    expect(await shell(db, "PRAGMA journal_mode")).toBe("wal");
    expect(
      await shell(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
    ).toBe(["_schema_migrations", "folders", "item_tags", "items"].join("\n"));
    expect(
      await shell(
        db,
        "SELECT version || '|' || description || '|' || success FROM _schema_migrations",
      ),
    ).toBe("1|create_library|1");

    // The page's own statements now run against it.
    expect(
      await session.invoke("sql", "select", {
        db: "sqlite:vey.db",
        query: "SELECT count(*) AS n FROM items WHERE kind = $1",
        values: ["url"],
      }),
    ).toEqual([{ n: 0 }]);
  });
});

describe("the SQL service", () => {
  // The interface's tests stand in for this service with one of their own, held to these steps.
  it("binds and answers step by step as the tests' stand-in is held to", async () => {
    program = await HostProgram.start();
    for (const step of sqlServiceSteps) {
      const answer = await program.session.invoke("sql", step.operation, {
        db: stepsDbUrl,
        ...step.args,
      });
      expect(answer, step.what).toEqual(step.answer);
    }
  });
});
