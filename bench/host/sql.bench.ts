// The library database through the bridge, as the page uses it: 1,000 single-row INSERTs, each
// awaited before the next, and a select of 10,000 rows, against the sqlite3 shell running the
// same statements in one process. Run from ui/ under a display:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/sql.bench.ts
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { HostProgram } from "../../ui/e2e/host/hostProgram.ts";

const run = promisify(execFile);
const rows = 10_000;
const inserts = 1_000;
const insert = "INSERT INTO folders (id, name, created_at) VALUES ($1, $2, $3)";

const program = await HostProgram.start();
const timings = await program.session.executeAsync<{
  insert: number;
  select: number[];
}>(`
  const host = window.__veyHost;
  const db = "sqlite:vey.db";
  await host.invoke("sql", "load", { db });
  let started = performance.now();
  for (let i = 0; i < ${inserts}; i++) {
    await host.invoke("sql", "execute", { db, query: ${JSON.stringify(insert)}, values: ["f" + i, "Folder " + i, i] });
  }
  const insert = performance.now() - started;
  await host.invoke("sql", "execute", { db, query: "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows - inserts - 1}) INSERT INTO folders SELECT 'g' || i, 'Folder ' || i, i FROM n", values: [] });
  const select = [];
  for (let round = 0; round < 5; round++) {
    started = performance.now();
    const found = await host.invoke("sql", "select", { db, query: "SELECT id, name, created_at FROM folders", values: [] });
    if (found.length !== ${rows}) throw new Error("select gave " + found.length + " rows");
    select.push(performance.now() - started);
  }
  return { insert, select };`);
await program.stop();

// The peer: the same statements in one sqlite3 process on a new WAL database.
const folder = await mkdtemp(join(tmpdir(), "vey-sql-bench-"));
const db = join(folder, "peer.db");
await run("sqlite3", [
  db,
  "PRAGMA journal_mode=WAL; CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at INTEGER NOT NULL);",
]);
const statements = Array.from(
  { length: inserts },
  (_, i) => `INSERT INTO folders VALUES ('f${i}', 'Folder ${i}', ${i});`,
).join("\n");
let started = performance.now();
await run("sqlite3", [db, statements]);
const peerInsert = performance.now() - started;
await run("sqlite3", [
  db,
  `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${rows - inserts - 1}) INSERT INTO folders SELECT 'g' || i, 'Folder ' || i, i FROM n;`,
]);
started = performance.now();
await run(
  "sqlite3",
  ["-json", db, "SELECT id, name, created_at FROM folders"],
  {
    maxBuffer: 1 << 26,
  },
);
const peerSelect = performance.now() - started;
await rm(folder, { recursive: true, force: true });

const best = Math.min(...timings.select);
console.log(
  "library database through the bridge (real program) vs the sqlite3 shell",
);
console.log(
  `  ${inserts} single-row INSERTs: ${timings.insert.toFixed(0)} ms (${(inserts / (timings.insert / 1000)).toFixed(0)} rows/s); shell ${peerInsert.toFixed(0)} ms`,
);
console.log(
  `  select of ${rows} rows: best ${best.toFixed(1)} ms (${(rows / (best / 1000)).toFixed(0)} rows/s), all ${timings.select.map((t) => t.toFixed(0)).join(" ")} ms; shell ${peerSelect.toFixed(1)} ms; ratio ${(best / peerSelect).toFixed(2)} (target within 3×)`,
);
