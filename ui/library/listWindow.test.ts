import { describe, expect, it } from "vitest";
import { makeItem } from "../testing/libraryFixtures.ts";
import { entryOffsets, listEntries, visibleRange } from "./listWindow.ts";

const folder = { id: "f", name: "F", createdAt: 0 };
const a = makeItem({ id: "a" });
const b = makeItem({ id: "b" });

describe("listEntries and entryOffsets", () => {
  it("put each group's heading before its rows, and stack their heights", () => {
    const entries = listEntries([
      { folder, items: [a] },
      { folder: null, items: [b] },
    ]);
    expect(entries.map((e) => e.key)).toEqual(["h:f", "a", "h:", "b"]);
    expect([...entryOffsets(entries, { heading: 20, row: 30 })]).toEqual([0, 20, 50, 70, 100]);
  });
});

describe("visibleRange", () => {
  // Ten rows of 10 px: entry i spans [10i, 10i + 10).
  const offsets = Float64Array.from({ length: 11 }, (_, i) => i * 10);

  it.each([
    ["the top, nothing beyond", 0, 25, 0, { start: 0, end: 3 }],
    ["an entry cut at either edge", 15, 20, 0, { start: 1, end: 4 }],
    ["edges that fall between entries", 20, 20, 0, { start: 2, end: 4 }],
    ["widened by the overscan", 40, 20, 15, { start: 2, end: 8 }],
    ["clipped at both ends of the list", 50, 20, 100, { start: 0, end: 10 }],
    ["scrolled past the end", 500, 20, 0, { start: 10, end: 10 }],
  ])("%s", (_, scrollTop, height, overscan, range) => {
    expect(visibleRange(offsets, scrollTop, height, overscan)).toEqual(range);
  });

  it("gives nothing for an empty list", () => {
    expect(visibleRange(new Float64Array(1), 0, 600, 400)).toEqual({ start: 0, end: 0 });
  });
});
