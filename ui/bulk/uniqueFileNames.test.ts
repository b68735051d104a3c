import { describe, expect, it } from "vitest";
import { sanitizeFileName, uniqueFileNames } from "./uniqueFileNames.ts";

describe("sanitizeFileName", () => {
  it.each([
    ["summer-poster", "summer-poster"],
    ['\\/:*?"<>|', ""],
    [" . .. ", ""],
    ["a:/b", "a-b"],
    ["a\u0000\u001Fb", "a-b"],
    ["a---b", "a-b"],
    [" .Table 1.v2. ", "Table 1.v2"],
    ["-.- name -.-", "name"],
    ["Año nuevo ☀", "Año nuevo ☀"],
    ["x".repeat(70), "x".repeat(60)],
    ["x".repeat(59) + " yz", "x".repeat(59) + " "],
  ])("cleans %j to %j", (name, base) => {
    expect(sanitizeFileName(name)).toBe(base);
  });

  it("cuts before a character whose two code units would be split", () => {
    expect(sanitizeFileName("x".repeat(59) + "😀z")).toBe("x".repeat(59));
    expect(sanitizeFileName("x".repeat(58) + "😀z")).toBe("x".repeat(58) + "😀");
  });
});

describe("uniqueFileNames", () => {
  it.each([
    [
      ["Menu", "menu", "MENU"],
      ["Menu", "menu-2", "MENU-3"],
    ],
    [
      ["a/b", "a-b"],
      ["a-b", "a-b-2"],
    ],
    [
      ["x", "y", "z", ""],
      ["x", "y", "z", "vey-0004"],
    ],
    [
      ["", "vey-0001", ""],
      ["vey-0001", "vey-0001-2", "vey-0003"],
    ],
    [
      ["vey-0004", "b", "c", "::"],
      ["vey-0004", "b", "c", "vey-0004-2"],
    ],
    [
      ["a", "a-2", "a", "A"],
      ["a", "a-2", "a-3", "A-4"],
    ],
    [
      ["Straße", "STRASSE"],
      ["Straße", "STRASSE"],
    ],
  ])("names %j as %j", (names, files) => {
    expect(uniqueFileNames(names)).toEqual(files);
  });

  it("keeps every digit of a position above 9999", () => {
    expect(uniqueFileNames(Array.from({ length: 10_000 }, () => "")).at(-1)).toBe("vey-10000");
  });

  it("suffixes a name already cut to 60 code units beyond that length", () => {
    const long = "n".repeat(80);
    expect(uniqueFileNames([long, long])).toEqual(["n".repeat(60), "n".repeat(60) + "-2"]);
  });
});
