// Screenshots of the real program (the embedded interface in WebKitGTK) for a person to compare
// with the browser screenshots: the first-run sheet, then both languages with a design on screen.
// Run from ui/ under a display: xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node e2e/host/hostScreenshots.ts [folder]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { HostProgram } from "./hostProgram.ts";

const folder = process.argv[2] ?? "/tmp/host-shots";
await mkdir(folder, { recursive: true });
const program = await HostProgram.start();
try {
  const { session } = program;
  await program.waitFor("document.querySelector('dialog[open]')");
  await writeFile(join(folder, "first-run.png"), await program.screenshot());
  for (const lang of ["es", "en"]) {
    await session.execute(
      `localStorage.setItem("vey.language", arguments[0]); window.__old = true; location.reload();`,
      lang,
    );
    await program.waitFor("!window.__old && document.querySelector('label.field input')");
    await session.type("label.field input", "vey.app/qr");
    await program.waitFor("document.querySelector('.artboard svg')");
    await writeFile(join(folder, `main-${lang}.png`), await program.screenshot());
  }
  console.log(`screenshots in ${folder}`);
} finally {
  await program.stop();
}
