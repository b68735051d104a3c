import { describe, expect, it } from "vitest";
import { importCsv } from "./importCsv.ts";

describe("importCsv", () => {
  it.each([
    ["url", "NAME,URL\r\na,https://a.example\r\n", []],
    ["url", "name,link\na,https://a.example\n", ["url"]],
    ["url", "", ["url"]],
    ["text", "\n \n", ["text"]],
    ["wifi", "name,password\nx,y", ["ssid"]],
    ["vcard", "org\nKorvend", []],
    ["vcard", "name,email\nx,x@example.com", ["first_name"]],
  ] as const)("for %s reads %j with %j missing", (kind, text, missing) => {
    const result = importCsv(kind, text);
    expect(result.missing).toEqual(missing);
    expect(result.items.length).toBe(missing.length === 0 ? 1 : 0);
  });

  it("gives no missing column and no items for a header without data rows", () => {
    expect(importCsv("url", "name,url\r\n\r\n")).toEqual({ missing: [], items: [] });
  });

  it("keeps every row with its line, name and validation errors, in file order", () => {
    const text = [
      "url,notes,name",
      "https://a.example,first,poster",
      "",
      ",empty,",
      "example.com/b c,spaced,window",
      "example.com/shop",
    ].join("\n");
    expect(importCsv("url", text).items).toEqual([
      { line: 2, name: "poster", payload: { kind: "url", url: "https://a.example" }, errors: [] },
      { line: 4, name: "", payload: { kind: "url", url: "" }, errors: ["url-empty"] },
      {
        line: 5,
        name: "window",
        payload: { kind: "url", url: "example.com/b c" },
        errors: ["url-spaces"],
      },
      { line: 6, name: "", payload: { kind: "url", url: "example.com/shop" }, errors: [] },
    ]);
  });

  it.each([
    ["ssid,password,encryption\nLobby,secret,nopass", []],
    ["ssid,password,encryption\nLobby,,WPA", ["wifi-password"]],
    ["ssid,password,encryption\n,,WPA", ["wifi-ssid", "wifi-password"]],
    ["ssid,password,encryption\nLobby,,none", []],
  ])("validates the Wi-Fi row of %j with %j", (text, errors) => {
    expect(importCsv("wifi", text).items.map((item) => item.errors)).toEqual([errors]);
  });

  it.each([
    ["first_name,last_name,org\n,,Korvend", []],
    ["first_name,last_name,org,email\n,,,a@example.com", ["vcard-name"]],
  ])("validates the contact row of %j with %j", (text, errors) => {
    expect(importCsv("vcard", text).items.map((item) => item.errors)).toEqual([errors]);
  });
});
