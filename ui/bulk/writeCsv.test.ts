import { describe, expect, it } from "vitest";
import { quoteCsvCell, writeCsv } from "./writeCsv.ts";

describe("quoteCsvCell", () => {
  it.each([
    ["plain", ",", "plain"],
    ["", ",", ""],
    ["  spaced  ", ",", "  spaced  "],
    ["a,b", ",", '"a,b"'],
    ["a,b", ";", "a,b"],
    ["a;b", ";", '"a;b"'],
    ["a\tb", "\t", '"a\tb"'],
    ['say "hi"', ",", '"say ""hi"""'],
    ["one\ntwo", ",", '"one\ntwo"'],
    ["one\rtwo", ",", '"one\rtwo"'],
  ])("writes %j with %j as %j", (cell, delimiter, written) => {
    expect(quoteCsvCell(cell, delimiter)).toBe(written);
  });
});

describe("writeCsv", () => {
  it("ends every line with CR LF and quotes only the cells that need it", () => {
    expect(
      writeCsv([
        ["name", "org", "address"],
        ["sales-desk", "", "Calle Mayor 1, Madrid"],
      ]),
    ).toBe('name,org,address\r\nsales-desk,,"Calle Mayor 1, Madrid"\r\n');
  });

  it.each([
    [[], ",", ""],
    [[["a", "b"]], ";", "a;b\r\n"],
    [[[""]], ",", "\r\n"],
  ])("writes %j with %j as %j", (rows, delimiter, text) => {
    expect(writeCsv(rows, delimiter)).toBe(text);
  });
});
