// Screenshots of the real program's inspector and preview for a person to look at: both
// languages, both themes, the default and the minimum window size, with and without the library
// column. The Design tab shows a band and a logo (every two-column row), the Content tab an event.
// Run from ui/ under a display: xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node e2e/host/layoutScreenshots.ts [folder]
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { squarePng } from "../decodeQr.ts";
import { HostProgram } from "./hostProgram.ts";

const folder = process.argv[2] ?? "/tmp/host-shots";
await mkdir(folder, { recursive: true });
const scratch = await mkdtemp(join(tmpdir(), "vey-shots-"));
const logo = join(scratch, "mark.png");
await writeFile(logo, squarePng(48, [224, 36, 94]));

const inspector = "//aside[@class='inspector']";
const layouts = [
  { name: "default", width: 1180, height: 820, library: false },
  { name: "minimum-library", width: 900, height: 640, library: true },
] as const;

async function shoot(program: HostProgram, theme: string): Promise<void> {
  const { session } = program;
  for (const lang of ["es", "en"]) {
    for (const layout of layouts) {
      await session.execute(
        `localStorage.setItem("vey.language", arguments[0]);
         localStorage.setItem("vey.library.open", arguments[1] ? "1" : "0");
         window.__old = true; location.reload();`,
        lang,
        layout.library,
      );
      await program.waitFor("!window.__old && document.querySelector('.inspector .field input')");
      await session.setWindowRect({ width: layout.width, height: layout.height });
      await program.waitFor(`innerWidth === ${layout.width}`);
      const shot = async (what: string) => {
        await new Promise((resolve) => setTimeout(resolve, 300));
        const name = `${what}-${lang}-${theme}-${layout.name}.png`;
        await writeFile(join(folder, name), await program.screenshot());
      };

      await session.type(`${inspector}//label[@class='field']/input`, "vey.app/qr");
      await session.click(`${inspector}//button[@role='tab'][2]`);
      await session.click(`${inspector}//label[@class='check']/input`);
      await shot("band");
      await session.type(`${inspector}//input[@type='file']`, logo);
      await program.waitFor("document.querySelector('.artboard svg image')");
      // The structure and logo groups, which sit below the first screen of the inspector.
      await session.execute(`document.querySelector(".inspector-scroll").scrollTop = 300;`);
      await shot("design");

      await session.click(`${inspector}//button[@role='tab'][1]`);
      await session.click("//nav[@class='source-list']/button[9]");
      await program.waitFor("document.querySelector('input[type=datetime-local]')");
      await session.execute(`const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const input = document.querySelector("input[type=datetime-local]");
        set.call(input, "2025-12-28T23:45");
        input.dispatchEvent(new Event("input", { bubbles: true }));`);
      await shot("event");
    }
  }
}

try {
  for (const theme of ["light", "dark"]) {
    // The web view follows GTK's theme variant for the page's preferred colour scheme.
    if (theme === "dark") process.env.GTK_THEME = "Adwaita:dark";
    const program = await HostProgram.start();
    try {
      await shoot(program, theme);
    } finally {
      await program.stop();
    }
  }
  console.log(`screenshots in ${folder}`);
} finally {
  await rm(scratch, { recursive: true, force: true });
}
