import { afterEach, describe, expect, it } from "vitest";
import { createFakeHost } from "./fakeHost.ts";
import { createFakeSqlService } from "./fakeSqlService.ts";
import type { FakeSqlService } from "./fakeSqlService.ts";
import { sqlServiceSteps, stepsDbUrl } from "./sqlServiceSteps.ts";

let service: FakeSqlService;
afterEach(() => service.dispose());

/** The fake host with the SQL service: a call's answer, or {rejected: text}. */
function sqlHost(migrations: Record<string, string[]> = {}) {
  service = createFakeSqlService(migrations);
  const { entry } = createFakeHost({ handlers: service.handlers });
  return (operation: string, args: Record<string, unknown>) =>
    entry.invoke("sql", operation, args).then(
      (answer) => answer,
      (error: unknown) => ({ rejected: error }),
    );
}

describe("the fake SQL service", () => {
  it("binds and answers as the host does, step by step", async () => {
    const call = sqlHost();
    for (const step of sqlServiceSteps) {
      const answer = await call(step.operation, { db: stepsDbUrl, ...step.args });
      expect(answer, step.what).toEqual(step.answer);
    }
  });

  it("runs a database's migrations at its first load only, and again after one failed", async () => {
    const call = sqlHost({ "sqlite:a.db": ["CREATE TABLE a (x); INSERT INTO a VALUES (1)"] });
    await call("load", { db: "sqlite:a.db" });
    await call("load", { db: "sqlite:a.db" });
    expect(await call("select", { db: "sqlite:a.db", query: "SELECT x FROM a" })).toEqual([
      { x: 1 },
    ]);

    const broken = sqlHost({ "sqlite:b.db": ["CREATE TABLE b (x); INSERT INTO nope VALUES (1)"] });
    expect(await broken("load", { db: "sqlite:b.db" })).toEqual({
      rejected: "error returned from database: (code: 1) no such table: nope",
    });
    // Nothing of the failed migration stays, so it can run whole at the next load.
    expect(await broken("load", { db: "sqlite:b.db" })).toEqual({
      rejected: "error returned from database: (code: 1) no such table: nope",
    });
  });

  it.each(["vey.db", "sqlite:", "sqlite:/etc/vey.db", "sqlite:../vey.db", "sqlite:data/"])(
    "refuses the database URL %s",
    async (url) => {
      const call = sqlHost();
      expect(await call("load", { db: url })).toEqual({
        rejected: `invalid connection url: ${url}`,
      });
    },
  );

  it("refuses a query of several statements, which it cannot run as the host would", async () => {
    const call = sqlHost();
    await call("load", { db: "sqlite:c.db" });
    expect(await call("select", { db: "sqlite:c.db", query: "SELECT 1; -- only a note" })).toEqual([
      { 1: 1 },
    ]);
    expect(await call("execute", { db: "sqlite:c.db", query: "SELECT 1; SELECT 2" })).toEqual({
      rejected: new Error("the fake SQL service runs one statement per query"),
    });
  });
});
