// Screenshots of the cloud account panel and the cloud-code form in the real program, against our
// own TLS cloud service: both languages, both themes, signed out and signed in with a code picked.
// Run from ui/ under a display, with a keyring of its own:
//   ../scripts/keyring-session.sh xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" node e2e/host/cloudScreenshots.ts [folder]
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { CloudServer } from "./cloudServer.ts";
import { HostProgram } from "./hostProgram.ts";

const folder = process.argv[2] ?? "/tmp/host-shots";
await mkdir(folder, { recursive: true });
const server = await CloudServer.start();
server.codes.push(
  {
    uuid: "c0de-poster",
    public_url: "https://vtlx.io/p0ster",
    title: "Shop window poster",
    qr_url: null,
    visits: 0,
    revision: 1,
  },
  {
    uuid: "c0de-menu",
    public_url: "https://vtlx.io/menu",
    title: "Menu",
    qr_url: "https://example.com/menu",
    visits: 128,
    revision: 4,
  },
);

const settings = "//dialog[@open]";
const labels = {
  en: { settings: "Settings", connect: "Connect", done: "Done", disconnect: "Disconnect" },
  es: { settings: "Configuración", connect: "Conectar", done: "Listo", disconnect: "Desconectar" },
} as const;

async function shoot(program: HostProgram, theme: string): Promise<void> {
  const { session } = program;
  const shot = async (name: string) => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    await writeFile(join(folder, `${name}-${theme}.png`), await program.screenshot());
  };
  for (const lang of ["es", "en"] as const) {
    const text = labels[lang];
    await session.execute(
      `localStorage.setItem("vey.language", arguments[0]); window.__old = true; location.reload();`,
      lang,
    );
    await program.waitFor("!window.__old && document.querySelector('.source-list')");
    await session.click("//nav[@class='source-list']/button[10]");
    await program.waitFor("document.querySelector('.cloud-pitch')");
    await shot(`cloud-form-signed-out-${lang}`);
    await session.click(`button[aria-label='${text.settings}']`);
    await session.type(`${settings}//input[@type='email']`, server.email);
    await session.type(`${settings}//input[@type='password']`, "wrong");
    await session.click(`${settings}//button[normalize-space()='${text.connect}']`);
    await program.waitFor(`document.querySelector("dialog[open] .error-line")`);
    await shot(`cloud-panel-refused-${lang}`);
    await session.type(
      `${settings}//input[@type='password']`,
      "\uE003".repeat(5) + server.password,
    );
    await session.click(`${settings}//button[normalize-space()='${text.connect}']`);
    await program.waitFor(`document.querySelector("dialog[open] .account-line .btn")`);
    await shot(`cloud-panel-signed-in-${lang}`);
    await session.click(`${settings}//button[normalize-space()='${text.done}']`);
    await program.waitFor(`document.querySelectorAll(".inspector select option").length === 3`);
    await shot(`cloud-form-new-${lang}`);
    await session.click("//aside[@class='inspector']//select/option[3]");
    await program.waitFor(
      "document.querySelector('.inspector input[readonly]') && document.querySelector('.artboard svg')",
    );
    await shot(`cloud-form-picked-${lang}`);
    await session.click(`button[aria-label='${text.settings}']`);
    await session.click(`${settings}//button[normalize-space()='${text.disconnect}']`);
    await program.waitFor(`document.querySelector("dialog[open] input[type=email]")`);
    await session.click(`${settings}//button[normalize-space()='${text.done}']`);
  }
}

try {
  for (const theme of ["light", "dark"]) {
    // The web view follows GTK's theme variant for the page's preferred colour scheme.
    const env: Record<string, string> = { ...server.programEnv };
    if (theme === "dark") env.GTK_THEME = "Adwaita:dark";
    const program = await HostProgram.start({ env });
    try {
      await shoot(program, theme);
    } finally {
      await program.stop();
    }
  }
  console.log(`screenshots in ${folder}`);
} finally {
  await server.stop();
}
