// The library with 5,000 saved designs in the real program: the time from the page's start to
// the open panel listed with its thumbnails drawn, and from one keystroke in the search field
// to the filtered list painted. Run from ui/ under a display:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node ../bench/host/library.bench.ts
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { HostProgram } from "../../ui/e2e/host/hostProgram.ts";
import { defaultStyle } from "../../ui/qr-model/style.ts";

const items = 5_000;
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The first run creates the database (its page loads it once); the items go in with the shell.
const dataHome = await mkdtemp(join(tmpdir(), "vey-library-bench-"));
const first = await HostProgram.start({ dataHome });
await first.session.invoke("sql", "load", { db: "sqlite:vey.db" });
await first.stop({ keepData: true });
const db = join(dataHome, "app.vey.desktop", "vey.db");
const payload = (i: number) =>
  JSON.stringify({ kind: "url", url: `example.com/item/${i}` });
const style = JSON.stringify(defaultStyle);
const rows = Array.from({ length: items }, (_, i) => {
  const quote = (text: string) => "'" + text.replaceAll("'", "''") + "'";
  return `(${quote("id-" + i)}, ${quote("Design " + i)}, NULL, 'url', ${quote(payload(i))}, ${quote(style)}, 0, ${i}, ${i})`;
});
// The statement is too long for a command line: the shell reads it from its input.
execFileSync("sqlite3", [db], {
  input: `INSERT INTO items VALUES ${rows.join(",")};`,
});

const program = await HostProgram.start({ dataHome });
await program.session.execute(`localStorage.setItem("vey.language", "en");
  localStorage.setItem("vey.library.open", "1"); location.reload();`);
await program.waitFor(
  `document.querySelector("section.library .library-row .library-thumb svg")`,
  30_000,
);
const shown = await program.session.executeAsync<number>(`
  // Wait until every listed row has its thumbnail, then read the time since the page started.
  for (;;) {
    const rows = [...document.querySelectorAll("section.library .library-row")];
    if (rows.length > 0 && rows.every((row) => row.querySelector(".library-thumb svg"))) break;
    await new Promise(requestAnimationFrame);
  }
  await new Promise(requestAnimationFrame);
  return performance.now();`);

const keystrokes = await program.session.executeAsync<number[]>(`
  const search = document.querySelector('section.library input[type="search"]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const times = [];
  for (const text of ["D", "De", "Des", "Desi", "Design 4", "Design 49", "", "1", "12", ""]) {
    const started = performance.now();
    setter.call(search, text);
    search.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise(requestAnimationFrame);
    await new Promise(requestAnimationFrame);
    times.push(performance.now() - started);
  }
  return times;`);
await program.stop({ keepData: true });
await rm(dataHome, { recursive: true, force: true });

console.log(`library of ${items} designs in the real program`);
console.log(
  `  page start → panel listed with thumbnails: ${shown.toFixed(0)} ms (target under 1500)`,
);
console.log(
  `  search keystroke → list painted: median ${median(keystrokes).toFixed(1)} ms, max ${Math.max(...keystrokes).toFixed(1)} ms (target under 100)`,
);
