// Screenshots of the library column in the real program, in both languages, with a few saved
// designs (one in a folder, one tagged) so that the thumbnails, headings and tags show.
// Run from ui/ under a display: xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node e2e/host/libraryScreenshots.ts [folder]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { HostProgram } from "./hostProgram.ts";

const folder = process.argv[2] ?? "/tmp/host-shots";
await mkdir(folder, { recursive: true });
const program = await HostProgram.start();
const library = "//section[@class='library']";
const button = (label: string) => `${library}//button[normalize-space()='${label}']`;

async function reloadIn(lang: string): Promise<void> {
  await program.session.execute(
    `localStorage.setItem("vey.language", arguments[0]);
     localStorage.setItem("vey.library.open", "1");
     window.__old = true; location.reload();`,
    lang,
  );
  await program.waitFor("!window.__old && document.querySelector('section.library')");
}

try {
  const { session } = program;
  await reloadIn("en");
  for (const [more, label] of [
    ["vey.app/qr", "Save"],
    ["/menu", "Save as new"],
    ["/shop", "Save as new"],
  ]) {
    await session.type(".inspector label.field input", more);
    await program.waitFor("document.querySelector('.artboard svg')");
    await session.click(button(label));
    await program.waitFor(`document.querySelector("section.library .library-row.selected")`);
  }
  await session.click(button("New folder"));
  await session.type(`${library}//div[@class='library-newfolder']/input`, "Clients");
  await session.click(button("Create"));
  await program.waitFor(
    `document.querySelectorAll("section.library .library-detail option").length === 2`,
  );
  await session.click(`${library}//label[@class='field'][span='Folder']/select/option[2]`);
  await session.type(`${library}//label[@class='field'][span='Tags']/input`, "summer, sales");
  await session.click(`${library}//h2`);
  await program.waitFor(`document.querySelector("section.library .library-tags")`);

  for (const lang of ["es", "en"]) {
    await reloadIn(lang);
    await program.waitFor(`[...document.querySelectorAll("section.library .library-row")].length === 3
      && [...document.querySelectorAll("section.library .library-thumb")].every((thumb) =>
        thumb.querySelector("svg"))`);
    await session.click(`${library}//button[contains(@class,'library-row')]`);
    await program.waitFor(`document.querySelector("section.library .library-detail")`);
    await writeFile(join(folder, `library-${lang}.png`), await program.screenshot());
  }
  console.log(`screenshots in ${folder}`);
} finally {
  await program.stop();
}
