import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { emptyPayload, payloadKinds } from "./payload.ts";
import type { Payload, PayloadKind, PayloadOf } from "./payload.ts";
import { payloadToText } from "./payloadText.ts";
import { validatePayload } from "./validatePayload.ts";
import type { ValidationId } from "./validatePayload.ts";
import { withTimeZone } from "../testing/testTimeZone.ts";

const p = <K extends PayloadKind>(kind: K, fields: Partial<PayloadOf<K>> = {}): Payload => ({
  ...emptyPayload(kind),
  ...fields,
});

describe("validatePayload", () => {
  it.each<[string, Payload, ValidationId[]]>([
    ["empty url", p("url", { url: " \n" }), ["url-empty"]],
    ["url with inner space", p("url", { url: "a b.com" }), ["url-spaces"]],
    ["url with no-break space inside", p("url", { url: "a\u00a0b.com" }), ["url-spaces"]],
    ["url with spaces around", p("url", { url: "  a.com  " }), []],
    ["empty text", p("text"), ["text-empty"]],
    ["text of spaces", p("text", { text: "   " }), []],
    ["email empty", p("email"), ["email-invalid"]],
    ["email without @", p("email", { to: "ana.example.com" }), ["email-invalid"]],
    ["email with two @", p("email", { to: "a@b@c.de" }), ["email-invalid"]],
    ["email with white space", p("email", { to: "a b@c.de" }), ["email-invalid"]],
    ["email with the dot right after @", p("email", { to: "a@.com" }), ["email-invalid"]],
    ["email whose only dot is last", p("email", { to: "a@com." }), ["email-invalid"]],
    ["email ending in a dot after another", p("email", { to: "a@b.c." }), []],
    ["email trimmed", p("email", { to: "  ana@example.com\t" }), []],
    ["phone without digits", p("phone", { number: "+ + abc" }), ["phone-missing"]],
    ["phone with only non-ASCII digits", p("phone", { number: "٣٤٥" }), ["phone-missing"]],
    ["sms without digits", p("sms", { number: "", message: "hi" }), ["phone-missing"]],
    ["sms", p("sms", { number: "6" }), []],
    ["wifi empty", p("wifi"), ["wifi-ssid", "wifi-password"]],
    ["wifi open without password", p("wifi", { ssid: "L", encryption: "nopass" }), []],
    ["wifi WEP without password", p("wifi", { ssid: "L", encryption: "WEP" }), ["wifi-password"]],
    ["vcard empty", p("vcard", { email: "a@b.c" }), ["vcard-name"]],
    ["vcard organisation only", p("vcard", { org: "O" }), []],
    ["vcard first name of one space", p("vcard", { firstName: " " }), []],
    ["geo bounds inclusive", p("geo", { lat: 90, lng: -180 }), []],
    ["geo just outside", p("geo", { lat: 90.000001, lng: 180.5 }), ["geo-lat", "geo-lng"]],
    ["geo not numbers", p("geo", { lat: NaN, lng: Infinity }), ["geo-lat", "geo-lng"]],
    ["geo negative infinity", p("geo", { lat: 0, lng: -Infinity }), ["geo-lng"]],
    ["event empty", p("event"), ["event-title", "event-start"]],
    ["event end empty", p("event", { title: "T", start: "2025-06-15T18:30" }), []],
    [
      "event end equal to start",
      p("event", { title: "T", start: "2025-06-15T18:30", end: "2025-06-15T18:30:00" }),
      ["event-end"],
    ],
    [
      "event end before start",
      p("event", { title: "T", start: "2025-06-15T18:30", end: "2025-06-15T08:30" }),
      ["event-end"],
    ],
    [
      "event unreadable end",
      p("event", { title: "T", start: "2025-06-15T18:30", end: "2025-02-30T08:30" }),
      [],
    ],
    ["event start only", p("event", { start: "x", end: "2020-01-01T00:00" }), ["event-title"]],
    ["cloud without link", p("cloud", { uuid: "u" }), ["cloud-unminted"]],
    ["cloud with link", p("cloud", { url: "https://v.example/a" }), []],
  ])("%s", (_name, payload, ids) => {
    expect(withTimeZone("Europe/Madrid", () => validatePayload(payload))).toEqual(ids);
  });

  it("compares event times as instants across a daylight-saving overlap", () => {
    // 02:30 is read as the earlier (summer) instant, 02:10 as well: the end is before the start.
    const payload = p("event", { title: "T", start: "2025-10-26T02:30", end: "2025-10-26T02:10" });
    expect(withTimeZone("Europe/Madrid", () => validatePayload(payload))).toEqual(["event-end"]);
  });

  it("returns for any payload of the model without throwing, and so does payloadToText", () => {
    const text = fc.string({ unit: "binary", maxLength: 30 });
    const number = fc.oneof(fc.double(), fc.constantFrom(NaN, Infinity, -Infinity, -0));
    const field = (value: unknown) =>
      typeof value === "number" ? number : typeof value === "boolean" ? fc.boolean() : text;
    const payload = fc.constantFrom(...payloadKinds).chain((kind) => {
      const empty = emptyPayload(kind) as unknown as Record<string, unknown>;
      const shape: Record<string, fc.Arbitrary<unknown>> = {};
      for (const [key, value] of Object.entries(empty)) {
        shape[key] =
          key === "kind"
            ? fc.constant(kind)
            : key === "encryption"
              ? fc.constantFrom("WPA", "WEP", "nopass")
              : field(value);
      }
      return fc.record(shape) as fc.Arbitrary<Payload>;
    });
    fc.assert(
      fc.property(payload, (value) => {
        expect(Array.isArray(validatePayload(value))).toBe(true);
        expect(typeof payloadToText(value)).toBe("string");
      }),
      { numRuns: 2000 },
    );
  });
});
