import { describe, expect, it } from "vitest";
import { hiddenTrueValues, parseEncryption, rowToPayload } from "./rowToPayload.ts";

const row = (values: Record<string, string>) => new Map(Object.entries(values));

describe("parseEncryption", () => {
  it.each([
    ["WEP", "WEP"],
    ["wep128", "WEP"],
    ["  Wep  ", "WEP"],
    ["None", "nopass"],
    ["OPEN", "nopass"],
    ["abierta", "nopass"],
    [" Ninguno ", "nopass"],
    ["nopass", "nopass"],
    ["wpa2", "WPA"],
    ["WPA3", "WPA"],
    ["psk", "WPA"],
    ["", "WPA"],
    ["open network", "WPA"],
  ])("reads %j as %s", (cell, encryption) => {
    expect(parseEncryption(cell)).toBe(encryption);
  });
});

describe("rowToPayload", () => {
  it.each<[string, boolean]>([
    ...hiddenTrueValues.map((value): [string, boolean] => [value.toUpperCase(), true]),
    ["Sí", true],
    ["SI", true],
    ["no", false],
    ["0", false],
    ["false", false],
    ["", false],
  ])("reads the hidden value %j as %s", (hidden, expected) => {
    expect(rowToPayload("wifi", row({ ssid: "Bar", hidden })).hidden).toBe(expected);
  });

  it.each([
    ["url", { name: "n", url: "example.com/a", extra: "x" }, { kind: "url", url: "example.com/a" }],
    ["text", { text: "Table 1" }, { kind: "text", text: "Table 1" }],
    [
      "wifi",
      { ssid: "Lobby", password: "secret", encryption: "nopass" },
      { kind: "wifi", ssid: "Lobby", password: "secret", encryption: "nopass", hidden: false },
    ],
    [
      "vcard",
      { first_name: "Ana", org: "Korvend", phone: "+34600000000", address: "Calle Mayor 1" },
      {
        kind: "vcard",
        firstName: "Ana",
        lastName: "",
        org: "Korvend",
        title: "",
        phone: "+34600000000",
        email: "",
        url: "",
        address: "Calle Mayor 1",
      },
    ],
  ] as const)("makes a %s payload of exactly its fields", (kind, values, payload) => {
    expect(rowToPayload(kind, row(values))).toStrictEqual(payload);
  });
});
