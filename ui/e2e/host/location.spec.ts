import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { decodeSvg } from "../decodeQr.ts";
import { HostProgram } from "./hostProgram.ts";

// Real key events through the driver: the web view's number input reports an unfinished entry
// such as a lone "-" as no value at all, which only a real engine shows.
const selectAll = "\uE009a\uE009";
const backspace = "\uE003";

let program: HostProgram;
beforeAll(async () => {
  program = await HostProgram.start();
  await program.session.execute(`localStorage.setItem("vey.language", "en");
    localStorage.setItem("vey.library.open", "1");
    window.__beforeReload = true; location.reload();`);
  await program.waitFor("!window.__beforeReload && document.querySelector('section.library')");
});
afterAll(async () => {
  await program.stop();
});

const field = (label: string) =>
  `//aside[@class='inspector']//label[@class='field'][span='${label}']/input`;
const kind = (label: string) => `//nav[@class='source-list']/button[normalize-space()='${label}']`;
const library = "//section[@class='library']";

const shown = (label: string) =>
  program.session.execute<string>(
    "return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.value;",
    field(label),
  );

/** What a real decoder reads from the drawn code. */
async function drawnText(): Promise<string> {
  const svg = await program.session.execute<string>(
    "return document.querySelector('.artboard svg').outerHTML;",
  );
  return (await decodeSvg(Buffer.from(svg))).toString();
}

async function startLocation(): Promise<void> {
  await program.session.click(kind("URL"));
  await program.session.click(kind("Location"));
  await program.waitFor("document.querySelectorAll('.inspector input[type=number]').length === 2");
}

describe("the Location form in the real program", () => {
  // Each field starts at 0; it is selected whole and the keys replace it ("" clears it).
  it.each([
    ["Longitude", "-3.7038", "geo:0,-3.7038"],
    ["Latitude", "-0.5", "geo:-0.5,0"],
    ["Latitude", "1e-7", "geo:1e-7,0"],
    ["Longitude", "", "geo:0,0"],
  ])("keeps %s typed as %j on screen and draws %s", async (label, keys, text) => {
    await startLocation();
    await program.session.type(field(label), selectAll + (keys === "" ? backspace : keys));
    expect(await shown(label)).toBe(keys);
    expect(await drawnText()).toBe(text);
    expect(
      await program.session.execute("return document.querySelectorAll('.notice').length;"),
    ).toBe(0);
  });

  it("opens a saved item with negative coordinates over what is being typed", async () => {
    await startLocation();
    await program.session.type(field("Latitude"), selectAll + "-33.8688");
    await program.session.type(field("Longitude"), selectAll + "-70.6693");
    await program.session.click(`${library}//button[normalize-space()='Save']`);
    const row = `${library}//button[contains(@class,'library-row')][.//span[normalize-space()='Location']]`;
    await program.waitFor(
      `document.evaluate(${JSON.stringify(row)}, document, null, 9, null).singleNodeValue`,
    );
    await program.session.type(field("Longitude"), selectAll + "-1");
    expect(await drawnText()).toBe("geo:-33.8688,-1");

    await program.session.click(row);
    expect([await shown("Latitude"), await shown("Longitude")]).toEqual(["-33.8688", "-70.6693"]);
    expect(await drawnText()).toBe("geo:-33.8688,-70.6693");
  });
});
