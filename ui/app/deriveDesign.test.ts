import { describe, expect, it, vi } from "vitest";
import type { EccLevel } from "../qr-model/encodeMatrix.ts";
import { emptyPayload } from "../qr-model/payload.ts";
import type { Payload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { translate } from "./translate.ts";
import { blockerTexts, createEncodingCache, deriveDesign, encodePayload } from "./deriveDesign.ts";
import type { Translate } from "./deriveDesign.ts";

const english: Translate = (key, params) => translate("en", key, params);
const spanish: Translate = (key, params) => translate("es", key, params);

const url = (text: string): Payload => ({ kind: "url", url: text });
const longText: Payload = { kind: "text", text: "a".repeat(3000) };

describe("encodePayload", () => {
  it("encodes a valid payload's QR text at the level", () => {
    const { matrix, capacity } = encodePayload(url("example.com"), "M", false);
    expect(capacity).toBeNull();
    // "https://example.com" is 19 bytes: one more than version 1 holds at M.
    expect(matrix).toHaveLength(25);
  });

  it("gives neither matrix nor capacity error for a blocked payload", () => {
    expect(encodePayload(emptyPayload("url"), "M", true)).toEqual({ matrix: null, capacity: null });
  });

  it("turns a text that does not fit into a capacity result", () => {
    const { matrix, capacity } = encodePayload(longText, "H", false);
    expect(matrix).toBeNull();
    expect(capacity).toMatchObject({ name: "QrCapacityError", dataLength: 3000, ecc: "H" });
  });
});

describe("createEncodingCache", () => {
  const first = url("example.com");
  it.each<[string, Payload, EccLevel, boolean, number]>([
    ["the same payload, level and blocked state", first, "M", false, 1],
    ["a new payload record with equal fields", url("example.com"), "M", false, 2],
    ["another level", first, "H", false, 2],
    ["another blocked state", first, "M", true, 2],
  ])("with %s encodes %i time(s) in all", (_, payload, ecc, blocked, calls) => {
    const encode = vi.fn(encodePayload);
    const cached = createEncodingCache(encode);
    const before = cached(first, "M", false);
    const after = cached(payload, ecc, blocked);
    expect(encode).toHaveBeenCalledTimes(calls);
    if (calls === 1) expect(after).toBe(before);
  });

  it("re-encodes when a value comes back after another one", () => {
    const encode = vi.fn(encodePayload);
    const cached = createEncodingCache(encode);
    cached(first, "M", false);
    cached(first, "H", false);
    cached(first, "M", false);
    expect(encode).toHaveBeenCalledTimes(3);
  });
});

describe("deriveDesign", () => {
  const payload = url("example.com");
  const logo = { dataUrl: "data:image/png;base64,AA==", sizeRatio: 0.2, padding: 1 };
  const band = { text: "SCAN ME", textColor: "#ffffff", bgColor: "#111111" };

  it.each<[string, Partial<Style>]>([
    ["the module colour", { fg: { type: "solid", color: "#123456" } }],
    [
      "a gradient",
      { fg: { type: "gradient", kind: "linear", from: "#000000", to: "#4f46e5", angle: 45 } },
    ],
    ["the background", { bg: "#fafafa" }],
    ["the shapes", { moduleShape: "dot", eyeFrameShape: "leaf", eyeBallShape: "circle" }],
    ["the eye colours", { eyeFrameColor: "#ff0000", eyeBallColor: "#00ff00" }],
    ["the margin", { margin: 0 }],
    ["a logo", { logo }],
    ["a band", { frame: band }],
  ])("redraws a change of %s from the cached matrix", (_, change) => {
    const encode = vi.fn(encodePayload);
    const cached = createEncodingCache(encode);
    const before = deriveDesign(payload, defaultStyle, english, cached);
    const after = deriveDesign(payload, { ...defaultStyle, ...change }, english, cached);
    expect(encode).toHaveBeenCalledTimes(1);
    expect(after.matrix).toBe(before.matrix);
  });

  it("encodes again when the level changes, and can produce a capacity blocker", () => {
    const cached = createEncodingCache();
    const text: Payload = { kind: "text", text: "a".repeat(1500) };
    const atM = deriveDesign(text, defaultStyle, english, cached);
    const atH = deriveDesign(text, { ...defaultStyle, ecc: "H" }, english, cached);
    expect(atM.matrix).not.toBeNull();
    expect(atH.matrix).toBeNull();
    expect(atH.blockers).toEqual([
      "The data (1500 characters) does not fit with correction H. Try level Q or shorten the content.",
    ]);
  });

  it("blocks an empty URL without encoding it", () => {
    const encode = vi.fn(encodePayload);
    const derived = deriveDesign(
      emptyPayload("url"),
      defaultStyle,
      english,
      createEncodingCache(encode),
    );
    expect(derived).toMatchObject({
      validation: ["url-empty"],
      matrix: null,
      capacity: null,
      warnings: [],
      blockers: ["The URL is empty."],
    });
    expect(encode.mock.results[0].value).toEqual({ matrix: null, capacity: null });
  });

  it("warns about the design only when a matrix exists", () => {
    const grey: Style = { ...defaultStyle, fg: { type: "solid", color: "#959595" }, logo };
    const drawn = deriveDesign(payload, grey, english, createEncodingCache());
    expect(drawn.warnings.map((warning) => warning.id)).toEqual(["logo-ecc", "contrast"]);
    const blocked = deriveDesign(emptyPayload("url"), grey, english, createEncodingCache());
    expect(blocked.warnings).toEqual([]);
  });
});

describe("blockerTexts", () => {
  it("gives one text per validation id, in their order", () => {
    const wifi = emptyPayload("wifi");
    const derived = deriveDesign(wifi, defaultStyle, english, createEncodingCache());
    expect(derived.blockers).toEqual([
      "The network name (SSID) is missing.",
      "The network password is missing.",
    ]);
  });

  it.each<[string, EccLevel, string]>([
    [
      "en",
      "H",
      "The data (3000 characters) does not fit with correction H. Try level Q or shorten the content.",
    ],
    [
      "en",
      "Q",
      "The data (3000 characters) does not fit with correction Q. Try level M or shorten the content.",
    ],
    ["en", "L", "The data (3000 characters) does not fit with correction L. Shorten the content."],
    [
      "es",
      "H",
      "Los datos (3000 caracteres) no caben con corrección H. Prueba con el nivel Q o acorta el contenido.",
    ],
  ])("reports 3000 letters in %s at %s with the capacity hint", (lang, ecc, text) => {
    const t = lang === "en" ? english : spanish;
    const { capacity } = encodePayload(longText, ecc, false);
    expect(blockerTexts([], capacity, t)).toEqual([text]);
  });
});
