import { beforeEach, describe, expect, it, vi } from "vitest";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import { emptyPayload } from "../qr-model/payload.ts";
import type { Payload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { makeItem } from "../testing/libraryFixtures.ts";
import { thumbCache, thumbMatrix } from "./thumbMatrix.ts";

vi.mock(import("../qr-model/encodeMatrix.ts"), async (original) => {
  const actual = await original();
  return { ...actual, encodeMatrix: vi.fn(actual.encodeMatrix) };
});
const encode = vi.mocked(encodeMatrix);

beforeEach(() => {
  thumbCache.clear();
  encode.mockClear();
});

const url = (address: string): Payload => ({ ...emptyPayload("url"), url: address });

describe("thumbMatrix", () => {
  it("encodes the item's text at its style's level, once per version", () => {
    const item = makeItem({
      id: "i",
      updatedAt: 5,
      payload: url("x.test"),
      style: { ...defaultStyle, ecc: "H" },
    });
    const matrix = thumbMatrix(item);
    expect(matrix).toEqual(encodeMatrix("https://x.test", "H"));
    expect(thumbMatrix({ ...item })).toBe(matrix);
    expect(encode).toHaveBeenCalledTimes(2);
    expect([...thumbCache.keys()]).toEqual(["i:5"]);
  });

  it("encodes a changed item afresh and keeps the entry of its earlier version", () => {
    const item = makeItem({ id: "i", updatedAt: 5 });
    thumbMatrix(item);
    thumbMatrix({ ...item, updatedAt: 6, payload: url("other.test") });
    expect([...thumbCache.keys()]).toEqual(["i:5", "i:6"]);
    expect(thumbCache.get("i:5")).not.toEqual(thumbCache.get("i:6"));
  });

  it.each<[string, unknown, unknown]>([
    ["an empty text", url(""), defaultStyle],
    [
      "a text too long for its level",
      { kind: "text", text: "x".repeat(3000) },
      { ...defaultStyle, ecc: "H" },
    ],
    ["a payload that is no payload", 42, defaultStyle],
    ["a style that is no style", url("x.test"), null],
  ])("gives null for %s and does not try that version again", (_, payload, style) => {
    const item = makeItem({ id: "bad", payload: payload as Payload, style: style as Style });
    expect(thumbMatrix(item)).toBeNull();
    const tries = encode.mock.calls.length;
    expect(thumbMatrix(item)).toBeNull();
    expect(encode.mock.calls.length).toBe(tries);
    expect(thumbCache.has(`bad:${item.updatedAt}`)).toBe(true);
  });

  it.each([
    [200, 201],
    [201, 1],
  ])("with %i entries held, a new version leaves %i", (held, after) => {
    for (let i = 0; i < held; i++) thumbCache.set(`other-${i}:0`, null);
    thumbMatrix(makeItem({ id: "new" }));
    expect(thumbCache.size).toBe(after);
    expect(thumbCache.has(`new:${makeItem().updatedAt}`)).toBe(true);
  });
});
