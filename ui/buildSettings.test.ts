import { describe, expect, it } from "vitest";
import { appVersion } from "./app/appVersion.ts";
import { apiBaseUrl } from "./cloud/apiBaseUrl.ts";
import { buildSettings, readBuildSettings } from "./buildSettings.ts";

const settingsFile = [
  "# Comments say nothing: VERSION=1.2.3",
  "VERSION=9.8.7",
  "",
  "IDENTIFIER=app.vey.desktop",
  "CLOUD_ORIGIN=https://cloud.example",
].join("\n");

describe("readBuildSettings", () => {
  it.each([
    ["the file's origin", {}, "https://cloud.example/api/v1"],
    ["an empty setting", { VEY_CLOUD_ORIGIN: "" }, "https://cloud.example/api/v1"],
    [
      "the one setting",
      { VEY_CLOUD_ORIGIN: "http://127.0.0.1:8443" },
      "http://127.0.0.1:8443/api/v1",
    ],
  ])("takes the program's version and, with %s, the API address", (_, environment, api) => {
    expect(readBuildSettings(settingsFile, environment)).toEqual({
      version: "9.8.7",
      apiBaseUrl: api,
    });
  });

  it.each([
    ["no version", settingsFile.replace("VERSION=9.8.7\n", "")],
    ["no cloud origin", settingsFile.replace(/^CLOUD_ORIGIN=.*$/m, "")],
  ])("refuses a file with %s", (_, text) => {
    expect(() => readBuildSettings(text, {})).toThrow(/build-settings.env names no/);
  });
});

describe("the interface's build", () => {
  it("shows the version of the source tree's settings", () => {
    expect(appVersion).toBe(buildSettings().version);
  });

  it("calls the cloud origin that the host's allow-list admits", () => {
    expect(apiBaseUrl).toBe(buildSettings().apiBaseUrl);
  });
});
