import { describe, expect, it } from "vitest";
import { emptyPayload, payloadKinds } from "./payload.ts";
import type { Payload } from "./payload.ts";
import {
  escapeVcard,
  escapeWifi,
  eventText,
  foldLine,
  mailtoText,
  normalizePhone,
  normalizeUrl,
  payloadToText,
  vcardText,
  wifiText,
} from "./payloadText.ts";
import { withTimeZone } from "../testing/testTimeZone.ts";

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe("empty payloads", () => {
  it("lists the kinds in the kind list's order", () => {
    expect(payloadKinds).toEqual([
      "url",
      "text",
      "email",
      "phone",
      "sms",
      "wifi",
      "vcard",
      "geo",
      "event",
      "cloud",
    ]);
  });

  it.each([
    ["url", { kind: "url", url: "" }],
    ["text", { kind: "text", text: "" }],
    ["email", { kind: "email", to: "", subject: "", body: "" }],
    ["phone", { kind: "phone", number: "" }],
    ["sms", { kind: "sms", number: "", message: "" }],
    ["wifi", { kind: "wifi", ssid: "", password: "", encryption: "WPA", hidden: false }],
    [
      "vcard",
      {
        kind: "vcard",
        firstName: "",
        lastName: "",
        org: "",
        title: "",
        phone: "",
        email: "",
        url: "",
        address: "",
      },
    ],
    ["geo", { kind: "geo", lat: 0, lng: 0 }],
    ["event", { kind: "event", title: "", start: "", end: "", location: "", description: "" }],
    ["cloud", { kind: "cloud", uuid: "", url: "", title: "", target: "", visits: 0, revision: 0 }],
  ] as const)("%s starts with kind first and its fields in order", (kind, expected) => {
    const payload = emptyPayload(kind);
    expect(JSON.stringify(payload)).toBe(JSON.stringify(expected));
    expect(emptyPayload(kind)).not.toBe(payload);
  });
});

describe("QR text of each kind", () => {
  it.each<[string, Payload, string]>([
    ["url trimmed, prefixed", { kind: "url", url: "  example.com/a \n" }, "https://example.com/a"],
    ["url of white space", { kind: "url", url: " \u3000\t" }, ""],
    ["text kept as typed", { kind: "text", text: "  hola\n " }, "  hola\n "],
    ["phone", { kind: "phone", number: " +34 (600) 12-34-56 " }, "tel:+34600123456"],
    ["phone without digits", { kind: "phone", number: "abc" }, "tel:"],
    ["sms with empty message", { kind: "sms", number: "600 111", message: "" }, "SMSTO:600111:"],
    ["sms message unchanged", { kind: "sms", number: "1", message: " a:b " }, "SMSTO:1: a:b "],
    ["geo", { kind: "geo", lat: 40.4168, lng: -3.7038 }, "geo:40.4168,-3.7038"],
    ["geo whole numbers", { kind: "geo", lat: 10, lng: 0 }, "geo:10,0"],
    ["geo negative zero and tiny", { kind: "geo", lat: -0, lng: 0.0000001 }, "geo:0,1e-7"],
    [
      "geo exponent with fraction",
      { kind: "geo", lat: 0.00000015, lng: -1e21 },
      "geo:1.5e-7,-1e+21",
    ],
    [
      "cloud link unchanged",
      {
        kind: "cloud",
        uuid: "u",
        url: " vtx.example/Ab ",
        title: "",
        target: "",
        visits: 3,
        revision: 1,
      },
      " vtx.example/Ab ",
    ],
  ])("%s", (_name, payload, text) => {
    expect(payloadToText(payload)).toBe(text);
  });
});

describe("normalizeUrl", () => {
  it.each([
    ["", ""],
    ["example.com", "https://example.com"],
    ["HTTP://Example.com", "HTTP://Example.com"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["web+app.x-1:thing", "web+app.x-1:thing"],
    ["localhost:8080", "localhost:8080"],
    ["192.168.1.20:8080", "https://192.168.1.20:8080"],
    ["-x:y", "https://-x:y"],
    ["ñu:x", "https://ñu:x"],
  ])("%j gives %j", (input, output) => {
    expect(normalizeUrl(input)).toBe(output);
  });
});

describe("mailtoText", () => {
  it("encodes subject and body as UTF-8 percent escapes after the recipient", () => {
    expect(mailtoText(" ana@example.com ", "Hola & adiós", "Línea 1\nLínea 2")).toBe(
      "mailto:ana@example.com?subject=Hola%20%26%20adi%C3%B3s&body=L%C3%ADnea%201%0AL%C3%ADnea%202",
    );
  });

  it.each([
    ["no query parts", "a@b.c", "", "", "mailto:a@b.c"],
    ["body only", "a@b.c", "", "x y", "mailto:a@b.c?body=x%20y"],
    ["subject of spaces counts", "a@b.c", "  ", "", "mailto:a@b.c?subject=%20%20"],
    ["recipient never encoded", "a b&c@d.e", "", "", "mailto:a b&c@d.e"],
    [
      "unreserved kept, CR LF",
      "x",
      "-_.!~*'()",
      "a\r\nb+",
      "mailto:x?subject=-_.!~*'()&body=a%0D%0Ab%2B",
    ],
  ])("%s", (_name, to, subject, body, text) => {
    expect(mailtoText(to, subject, body)).toBe(text);
  });
});

describe("normalizePhone", () => {
  it.each([
    ["+34 600-12 (34)", "+346001234"],
    ["++34 600", "+34600"],
    ["600+34", "60034"],
    [" \t+1 ", "+1"],
    ["+ abc", "+"],
    ["١٢٣ 45", "45"],
  ])("%j gives %j", (typed, normalized) => {
    expect(normalizePhone(typed)).toBe(normalized);
  });
});

describe("WIFI text", () => {
  it("escapes the five special characters only", () => {
    expect(escapeWifi("a\\b;c,d:e\"f'g")).toBe("a\\\\b\\;c\\,d\\:e\\\"f'g");
  });

  it.each([
    ["hidden WPA", ["Café;Bar", "p:w", "WPA", true], "WIFI:T:WPA;S:Café\\;Bar;P:p\\:w;H:true;;"],
    [
      "open network drops its password",
      ["Lobby", "secret", "nopass", false],
      "WIFI:T:nopass;S:Lobby;;",
    ],
    ["WEP with empty password keeps P:", ["Net", "", "WEP", false], "WIFI:T:WEP;S:Net;P:;;"],
  ] as const)("%s", (_name, [ssid, password, encryption, hidden], text) => {
    expect(wifiText(ssid, password, encryption, hidden)).toBe(text);
  });
});

describe("vCard", () => {
  const card = (fields: Partial<Extract<Payload, { kind: "vcard" }>>) => ({
    ...emptyPayload("vcard"),
    ...fields,
  });

  it("escapes backslash first, then ; , and line breaks", () => {
    expect(escapeVcard("a\\;b,c\r\nd\ne\rf")).toBe("a\\\\\\;b\\,c\\nd\\ne\rf");
  });

  it("folds the worked example inside the word, never inside é", () => {
    const text = vcardText(
      card({
        org: "Taller Norte, S.L.",
        address: "Calle de la Estación 1, 4º derecha, Barrio de San Andrés, Murcia",
      }),
    );
    const lines = text.split("\r\n");
    expect(lines).toEqual([
      "BEGIN:VCARD",
      "VERSION:3.0",
      "N:;;;;",
      "ORG:Taller Norte\\, S.L.",
      "ADR;TYPE=HOME:;;Calle de la Estación 1\\, 4º derecha\\, Barrio de San Andr",
      " és\\, Murcia;;;;",
      "END:VCARD",
    ]);
    expect(lines.map(bytes)).toEqual([11, 11, 6, 23, 74, 17, 9]);
    expect(text.endsWith("END:VCARD")).toBe(true);
  });

  it.each([
    ["first name alone", { firstName: "Ana" }, ["N:;Ana;;;", "FN:Ana"]],
    [
      "full name joined by one space",
      { firstName: "Ana", lastName: "Ruiz" },
      ["N:Ruiz;Ana;;;", "FN:Ana Ruiz"],
    ],
    ["names not trimmed", { firstName: " " }, ["N:; ;;;", "FN: "]],
    [
      "phone without digits still writes TEL",
      { org: "O", phone: "n/a" },
      ["N:;;;;", "ORG:O", "TEL;TYPE=CELL:"],
    ],
    [
      "url prefixed, then escaped",
      { org: "O", url: " a.com/x,y " },
      ["N:;;;;", "ORG:O", "URL:https://a.com/x\\,y"],
    ],
    ["url of spaces gives an empty value", { org: "O", url: "  " }, ["N:;;;;", "ORG:O", "URL:"]],
    [
      "every field in order",
      {
        firstName: "A",
        lastName: "B",
        org: "C",
        title: "D",
        phone: "+1 2",
        email: " e@f.g",
        url: "h.i",
        address: "J",
      },
      [
        "N:B;A;;;",
        "FN:A B",
        "ORG:C",
        "TITLE:D",
        "TEL;TYPE=CELL:+12",
        "EMAIL;TYPE=INTERNET: e@f.g",
        "URL:https://h.i",
        "ADR;TYPE=HOME:;;J;;;;",
      ],
    ],
  ])("%s", (_name, fields, middle) => {
    expect(vcardText(card(fields)).split("\r\n")).toEqual([
      "BEGIN:VCARD",
      "VERSION:3.0",
      ...middle,
      "END:VCARD",
    ]);
  });
});

describe("foldLine", () => {
  const pieces = (line: string) => foldLine(line).split("\r\n ");

  it.each([
    [75, [75]],
    [76, [75, 1]],
    [200, [75, 74, 51]],
  ])("%i ASCII bytes give pieces of %j bytes", (length, sizes) => {
    expect(pieces("x".repeat(length)).map(bytes)).toEqual(sizes);
  });

  it.each([
    ["two-byte", "é"],
    ["three-byte", "€"],
    ["four-byte", "😀"],
  ])("moves a %s character that straddles the cut whole to the next line", (_name, char) => {
    const line = "x".repeat(74) + char + "tail";
    const folded = pieces(line);
    expect(folded[0]).toBe("x".repeat(74));
    expect(folded[1].startsWith(char)).toBe(true);
    expect(folded.join("")).toBe(line);
  });

  it("keeps every physical line within 75 bytes and gives the line back when unfolded", () => {
    const line = "ADR:" + "ñandú €😀 ".repeat(40);
    const folded = foldLine(line);
    for (const physical of folded.split("\r\n")) expect(bytes(physical)).toBeLessThanOrEqual(75);
    expect(folded.replaceAll("\r\n ", "")).toBe(line);
  });
});

describe("VEVENT", () => {
  const event = (fields: Partial<Extract<Payload, { kind: "event" }>>) => ({
    ...emptyPayload("event"),
    ...fields,
  });

  it("converts local times two hours ahead of UTC and escapes the title", () => {
    withTimeZone("Europe/Madrid", () => {
      expect(
        eventText(
          event({ title: "Reunión, sala 2", start: "2025-06-15T18:30", end: "2025-06-15T19:30" }),
        ),
      ).toBe(
        "BEGIN:VEVENT\r\nSUMMARY:Reunión\\, sala 2\r\nDTSTART:20250615T163000Z\r\nDTEND:20250615T173000Z\r\nEND:VEVENT",
      );
    });
  });

  it("leaves out unreadable times and never folds", () => {
    withTimeZone("UTC", () => {
      const long = "d".repeat(300);
      const lines = eventText(
        event({ start: "mañana", end: "2025-01-01T00:00", location: "A;B", description: long }),
      ).split("\r\n");
      expect(lines).toEqual([
        "BEGIN:VEVENT",
        "DTEND:20250101T000000Z",
        "LOCATION:A\\;B",
        "DESCRIPTION:" + long,
        "END:VEVENT",
      ]);
    });
  });

  it("writes both lines when the end equals the start", () => {
    withTimeZone("UTC", () => {
      const text = eventText(event({ start: "2025-01-01T10:00", end: "2025-01-01T10:00" }));
      expect(text).toContain("DTSTART:20250101T100000Z\r\nDTEND:20250101T100000Z");
    });
  });
});
