import { describe, expect, it } from "vitest";
import { detectDelimiter, parseCsv, readSepLine } from "./parseCsv.ts";

describe("detectDelimiter", () => {
  it.each([
    ["a;b,c", ","],
    ["a;b;c,d", ";"],
    ["a\tb;c,d", ","],
    ["a\tb\tc\td;e", "\t"],
    ["a\tb\tc;d;e", ";"],
    ["plain header", ","],
    ["", ","],
    ['"a;b;c",d', ";"],
  ])("picks for %j the delimiter %j", (line, delimiter) => {
    expect(detectDelimiter(line)).toBe(delimiter);
  });
});

describe("readSepLine", () => {
  it.each([
    ["a lower-case line", "sep=;\r\nname;url\r\n", ";", "name;url\n"],
    ["any letter case and spaces around", "  SeP=; \r\nname;url", ";", "name;url"],
    ["a character outside the candidates", "sep=|\nname|url", "|", "name|url"],
    ["a byte-order mark before it", "\uFEFFsep=;\nx", ";", "x"],
    ["nothing after it", "sep=;", ";", ""],
  ])("reads a separator line in %s", (_, text, delimiter, body) => {
    expect(readSepLine(text)).toEqual({ delimiter, body });
  });

  it.each([
    ["sep= alone", "sep=\nname,url", ","],
    ["two characters after sep=", "sep=;;\nname,url", ";"],
    ["a tab after sep=, which trimming removes", "sep=\t\nname,url", "\t"],
  ])("keeps the first line in the body for %s", (_, text, delimiter) => {
    expect(readSepLine(text)).toEqual({ delimiter, body: text });
  });

  it("drops only the first byte-order mark and leaves line ends alone without a separator line", () => {
    expect(readSepLine("\uFEFF\uFEFFa\r\nb")).toEqual({ delimiter: ",", body: "\uFEFFa\r\nb" });
  });
});

describe("parseCsv", () => {
  it.each([
    ["an empty text", "", []],
    ["a lone line end", "\n", [[""]]],
    [
      "a last line without a line end",
      "a,b\nc,d",
      [
        ["a", "b"],
        ["c", "d"],
      ],
    ],
    ["one trailing line end, which adds no record", "a,b\n", [["a", "b"]]],
    [
      "CR LF and LF alike",
      "a,b\r\nc,d\ne,f\r\n",
      [
        ["a", "b"],
        ["c", "d"],
        ["e", "f"],
      ],
    ],
    ["an empty line between records", "a\n\nb", [["a"], [""], ["b"]]],
    ["lines ended by CR alone, as one record", "a,b\rc,d\r", [["a", "bc", "d"]]],
    ["a quoted delimiter", 'x,"a, b",y', [["x", "a, b", "y"]]],
    ["doubled quotes inside quotes", '"say ""hi""",z', [['say "hi"', "z"]]],
    ["a quote inside a cell", 'ab"c,d', [['ab"c', "d"]]],
    ["a quote after leading spaces", ' "x",y', [[' "x"', "y"]]],
    ["text straight after a quoted section", '"ab"cd,e', [["abcd", "e"]]],
    ["an empty quoted cell", '"",a', [["", "a"]]],
    ["a quote that is never closed", 'a,"b\nc,d', [["a", "b\nc,d"]]],
    ["empty cells", ",,\n", [["", "", ""]]],
    [
      "a quoted line break without a separator line",
      'a,"l1\r\nl2"\r\nb',
      [["a", "l1\r\nl2"], ["b"]],
    ],
    [
      "a quoted line break after a separator line",
      'sep=,\r\na,"l1\r\nl2"\r\nb',
      [["a", "l1\nl2"], ["b"]],
    ],
    ["the delimiter the separator line names", "sep=|\na|b,c", [["a", "b,c"]]],
    ["a quote named as the delimiter", 'sep="\na"b', [["a", "b"]]],
  ])("reads %s", (_, text, records) => {
    expect(parseCsv(text)).toEqual(records);
  });
});
