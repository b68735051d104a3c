import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { hasWhiteSpace, trimWhiteSpace } from "./whiteSpace.ts";

const whiteSpace = [
  ..."\t\n\u000b\f\r \u00a0\u1680\u2028\u2029\u202f\u205f\u3000\ufeff",
  ...Array.from({ length: 11 }, (_, i) => String.fromCharCode(0x2000 + i)),
];
// Characters that look or act like space but are not in the set.
const notWhiteSpace = ["\u0085", "\u180e", "\u200b", "\u2060", "x", "\u0000"];

describe("white space", () => {
  it.each(whiteSpace.map((c) => [c.charCodeAt(0).toString(16), c]))(
    "U+%s is trimmed",
    (_code, c) => {
      expect(trimWhiteSpace(c + "a" + c + c)).toBe("a");
      expect(hasWhiteSpace("a" + c + "b")).toBe(true);
    },
  );

  it.each(notWhiteSpace.map((c) => [c.charCodeAt(0).toString(16), c]))(
    "U+%s is kept",
    (_code, c) => {
      expect(trimWhiteSpace(c + "a" + c)).toBe(c + "a" + c);
      expect(hasWhiteSpace("a" + c + "b")).toBe(false);
    },
  );

  it("trims only the ends and agrees with the engine's trim on the same set", () => {
    fc.assert(
      fc.property(
        fc.array(fc.constantFrom(...whiteSpace, "a", "é", "\u200b")).map((cs) => cs.join("")),
        (text) => {
          expect(trimWhiteSpace(text)).toBe(text.trim());
        },
      ),
    );
  });

  it("trims a text with a long inner run of spaces in linear time", () => {
    const text = " a" + " ".repeat(200_000) + "b ";
    const start = performance.now();
    expect(trimWhiteSpace(text)).toBe(text.slice(1, -1));
    expect(performance.now() - start).toBeLessThan(200);
  });
});
