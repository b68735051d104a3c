import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";
import { delimiterCandidates } from "./parseCsv.ts";
import { isBlankRecord, readCsvTable } from "./readCsvTable.ts";
import type { CsvTable } from "./readCsvTable.ts";
import { writeCsv } from "./writeCsv.ts";

/** The table as plain data: headers, and each row's line with its values in column order. */
function plain(table: CsvTable) {
  return {
    headers: table.headers,
    rows: table.rows.map((row) => [row.line, Object.fromEntries(row.values)]),
  };
}

describe("isBlankRecord", () => {
  it.each([
    [[""], true],
    [[" ", "\t", "\u3000\uFEFF"], true],
    [["", "x"], false],
    [["\u200B"], false],
  ])("%j is blank: %s", (record, blank) => {
    expect(isBlankRecord(record)).toBe(blank);
  });
});

describe("readCsvTable", () => {
  it.each([
    ["an empty text", ""],
    ["blank lines only", "\n  \r\n , ,\n\t\n"],
    ["a byte-order mark alone", "\uFEFF"],
  ])("gives no headers and no rows for %s", (_, text) => {
    expect(readCsvTable(text)).toEqual({ headers: [], rows: [] });
  });

  it.each([
    [
      "trimmed, lower-cased headers with inner spaces kept",
      " Name , URL ,First Name\nx,y,z",
      ["name", "url", "first name"],
      [[2, { name: "x", url: "y", "first name": "z" }]],
    ],
    [
      "blank records skipped yet counted in line",
      "\n\nname,url\n\n , \na ,  https://a.example \n",
      ["name", "url"],
      [[6, { name: "a", url: "https://a.example" }]],
    ],
    [
      "a short row filled with empty texts and a long row cut",
      "a,b,c\n1\n1,2,3,4",
      ["a", "b", "c"],
      [
        [2, { a: "1", b: "", c: "" }],
        [3, { a: "1", b: "2", c: "3" }],
      ],
    ],
    [
      "the later of two same-named columns",
      " URL ,url\nfirst,second",
      ["url", "url"],
      [[2, { url: "second" }]],
    ],
    [
      "a row line one less than the file line after a separator line",
      "sep=;\r\nname;url\r\nx;y\r\n",
      ["name", "url"],
      [[2, { name: "x", url: "y" }]],
    ],
    [
      "the headers sep= and empty after a tab separator line",
      "sep=\t\nname\turl\nx\ty",
      ["sep=", ""],
      [
        [2, { "sep=": "name", "": "url" }],
        [3, { "sep=": "x", "": "y" }],
      ],
    ],
    [
      "a quoted line break as one row",
      'name,text\nx,"one\r\ntwo"\ny,z',
      ["name", "text"],
      [
        [2, { name: "x", text: "one\r\ntwo" }],
        [3, { name: "y", text: "z" }],
      ],
    ],
    [
      "a byte-order mark before the header",
      "\uFEFFurl\nhttps://a.example",
      ["url"],
      [[2, { url: "https://a.example" }]],
    ],
    [
      "names that an object would take for its own",
      "__proto__,constructor\na,b",
      ["__proto__", "constructor"],
      [[2, { ["__proto__"]: "a", constructor: "b" }]],
    ],
  ])("reads %s", (_, text, headers, rows) => {
    expect(plain(readCsvTable(text))).toEqual({ headers, rows });
  });

  it("lower-cases without regard to the locale", () => {
    expect(readCsvTable("TİTLE,ΣΟΦΙΑ\nx,y").headers).toEqual(["ti̇tle", "σοφια"]);
  });

  const headerName = fc.stringMatching(/^[a-z_]{1,8}$/);
  const table = fc
    .tuple(
      fc.uniqueArray(headerName, { minLength: 2, maxLength: 5 }),
      fc.constantFrom(...delimiterCandidates),
    )
    .chain(([headers, delimiter]) =>
      fc.record({
        headers: fc.constant(headers),
        delimiter: fc.constant(delimiter),
        rows: fc.array(
          fc
            .array(fc.string({ unit: "binary", maxLength: 12 }), {
              minLength: headers.length,
              maxLength: headers.length,
            })
            .filter((cells) => cells.some((cell) => trimWhiteSpace(cell) !== "")),
          { maxLength: 6 },
        ),
      }),
    );

  it("gives back the cells that writeCsv wrote, trimmed", () => {
    fc.assert(
      fc.property(table, ({ headers, delimiter, rows }) => {
        const read = readCsvTable(writeCsv([headers, ...rows], delimiter));
        expect(read.headers).toEqual(headers);
        expect(read.rows.map((row) => [...row.values.values()])).toEqual(
          rows.map((cells) => cells.map(trimWhiteSpace)),
        );
      }),
    );
  });

  const csvPiece = fc.oneof(
    fc.constantFrom(",", ";", "\t", '"', '""', "\r", "\n", "\r\n", "sep=", "SEP=;", "\uFEFF"),
    fc.constantFrom("\uD800", "\uDC00", "\uDBFF\uDFFF", "\0", " ", "\u3000", "a", "URL"),
    fc.string({ unit: "binary", maxLength: 8 }),
  );

  it("reads any text without throwing, every row carrying every header", () => {
    fc.assert(
      fc.property(fc.array(csvPiece, { maxLength: 40 }), (pieces) => {
        const read = readCsvTable(pieces.join(""));
        let previous = 0;
        for (const row of read.rows) {
          expect(row.line).toBeGreaterThan(previous);
          expect([...row.values.keys()]).toEqual([...new Set(read.headers)]);
          previous = row.line;
        }
      }),
      { numRuns: 2000 },
    );
  });
});
