import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { appVersion } from "./app/appVersion.ts";
import { apiBaseUrl } from "./cloud/apiBaseUrl.ts";
import { readBuildSettings } from "./buildSettings.ts";

const cmakeLists = [
  "cmake_minimum_required(VERSION 3.25)",
  "project(vey VERSION 9.8.7 LANGUAGES C CXX)",
  'set(VEY_IDENTIFIER "app.vey.desktop" CACHE STRING "Application identifier")',
  'set(VEY_CLOUD_ORIGIN "https://cloud.example" CACHE STRING "Cloud service origin")',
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
  ])("takes the project version and, with %s, the API address", (_, environment, api) => {
    expect(readBuildSettings(cmakeLists, environment)).toEqual({
      version: "9.8.7",
      apiBaseUrl: api,
    });
  });

  it.each([
    ["no project version", cmakeLists.replace("VERSION 9.8.7 ", "")],
    ["no cloud origin", cmakeLists.replace(/^set\(VEY_CLOUD_ORIGIN.*$/m, "")],
  ])("refuses a file with %s", (_, text) => {
    expect(() => readBuildSettings(text, {})).toThrow(/CMakeLists.txt names no/);
  });
});

describe("the interface's build", () => {
  const projectLine = /^project\(vey VERSION ([0-9.]+) /m.exec(
    readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8"),
  );

  it("shows the host's project version", () => {
    expect(projectLine).not.toBeNull();
    expect(appVersion).toBe(projectLine?.[1]);
  });

  it("calls the cloud origin that the host's allow-list admits", () => {
    expect(apiBaseUrl).toBe(`${process.env.VEY_CLOUD_ORIGIN || "https://vantlex.com"}/api/v1`);
  });
});
