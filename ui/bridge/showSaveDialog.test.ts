import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { showOpenDialog } from "./showOpenDialog.ts";
import { showSaveDialog } from "./showSaveDialog.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

const svgOptions = { defaultPath: "vey-url.svg", filters: [{ name: "SVG", extensions: ["svg"] }] };

describe("showSaveDialog and showOpenDialog", () => {
  it.each([
    ["save", () => showSaveDialog(svgOptions), svgOptions],
    [
      "open",
      () => showOpenDialog({ filters: [{ name: "CSV", extensions: ["csv"] }] }),
      { filters: [{ name: "CSV", extensions: ["csv"] }] },
    ],
    ["open", () => showOpenDialog({ directory: true }), { directory: true }],
  ])(
    "asks the dialog service's %s operation with only the options given",
    async (op, show, options) => {
      const path = "/home/ana/file";
      host = installFakeHost({ script: { savePath: path, openPath: path, folderPath: path } });
      await expect(show()).resolves.toBe("/home/ana/file");
      expect(host.calls).toEqual([
        { service: "dialog", operation: op, body: { options }, headers: undefined },
      ]);
    },
  );

  it.each([null, undefined, ""])("reads a cancelled dialog (%s) as null", async (answer) => {
    host = installFakeHost({
      handlers: { "dialog save": () => answer, "dialog open": () => answer },
    });
    await expect(showSaveDialog(svgOptions)).resolves.toBeNull();
    await expect(showOpenDialog({ directory: true })).resolves.toBeNull();
  });
});
