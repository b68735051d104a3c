import type { EventPayload, Payload, VcardPayload, WifiEncryption } from "./payload.ts";
import { toIcalUtc } from "./icalTime.ts";
import { trimWhiteSpace } from "./whiteSpace.ts";

/** The text that the symbol stores. Does not validate: an incomplete payload gives an incomplete text. */
export function payloadToText(payload: Payload): string {
  switch (payload.kind) {
    case "url":
      return normalizeUrl(trimWhiteSpace(payload.url));
    case "text":
      return payload.text;
    case "email":
      return mailtoText(payload.to, payload.subject, payload.body);
    case "phone":
      return "tel:" + normalizePhone(payload.number);
    case "sms":
      return "SMSTO:" + normalizePhone(payload.number) + ":" + payload.message;
    case "wifi":
      return wifiText(payload.ssid, payload.password, payload.encryption, payload.hidden);
    case "vcard":
      return vcardText(payload);
    case "geo":
      return "geo:" + geoNumber(payload.lat) + "," + geoNumber(payload.lng);
    case "event":
      return eventText(payload);
    case "cloud":
      return payload.url;
  }
}

// ECMAScript's shortest round-trip form; String(-0) is already "0".
const geoNumber = (value: number) => String(value);

const uriScheme = /^[a-z][a-z0-9+.-]*:/i;

/** Adds "https://" unless the (already trimmed) text begins with a URI scheme. */
export function normalizeUrl(text: string): string {
  if (text === "" || uriScheme.test(text)) return text;
  return "https://" + text;
}

// encodeURIComponent keeps exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ) and writes
// upper-case hex. It throws on lone surrogates, which are made well-formed first.
const percentEncode = (text: string) => encodeURIComponent(text.toWellFormed());

export function mailtoText(to: string, subject: string, body: string): string {
  const query: string[] = [];
  if (subject !== "") query.push("subject=" + percentEncode(subject));
  if (body !== "") query.push("body=" + percentEncode(body));
  const recipient = trimWhiteSpace(to);
  return "mailto:" + recipient + (query.length > 0 ? "?" + query.join("&") : "");
}

/** A leading plus sign, if typed, followed by every ASCII digit in order. */
export function normalizePhone(number: string): string {
  const trimmed = trimWhiteSpace(number);
  const digits = trimmed.replace(/[^0-9]/g, "");
  return (trimmed.startsWith("+") ? "+" : "") + digits;
}

export function escapeWifi(text: string): string {
  return text.replace(/[\\;,:"]/g, "\\$&");
}

export function wifiText(
  ssid: string,
  password: string,
  encryption: WifiEncryption,
  hidden: boolean,
): string {
  const parts = ["T:" + encryption, "S:" + escapeWifi(ssid)];
  if (encryption !== "nopass") parts.push("P:" + escapeWifi(password));
  if (hidden) parts.push("H:true");
  return "WIFI:" + parts.join(";") + ";;";
}

export function escapeVcard(text: string): string {
  return text
    .replace(/\\/g, "\\\\")
    .replace(/;/g, "\\;")
    .replace(/,/g, "\\,")
    .replace(/\r?\n/g, "\\n");
}

const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder();

/** Folds a content line to at most 75 bytes per physical line, never inside a UTF-8 sequence. */
export function foldLine(line: string): string {
  const bytes = utf8.encode(line);
  if (bytes.length <= 75) return line;
  const pieces: string[] = [];
  let start = 0;
  let limit = 75;
  while (bytes.length - start > limit) {
    let cut = start + limit;
    while (cut > start && (bytes[cut] & 0xc0) === 0x80) cut--;
    pieces.push(utf8Decoder.decode(bytes.subarray(start, cut)));
    start = cut;
    limit = 74;
  }
  pieces.push(utf8Decoder.decode(bytes.subarray(start)));
  return pieces.join("\r\n ");
}

export function vcardText(card: VcardPayload): string {
  const fullName = [card.firstName, card.lastName].filter((name) => name !== "").join(" ");
  const lines: string[] = [
    "N:" + escapeVcard(card.lastName) + ";" + escapeVcard(card.firstName) + ";;;",
  ];
  if (fullName !== "") lines.push("FN:" + escapeVcard(fullName));
  if (card.org !== "") lines.push("ORG:" + escapeVcard(card.org));
  if (card.title !== "") lines.push("TITLE:" + escapeVcard(card.title));
  if (card.phone !== "") lines.push("TEL;TYPE=CELL:" + normalizePhone(card.phone));
  if (card.email !== "") lines.push("EMAIL;TYPE=INTERNET:" + escapeVcard(card.email));
  if (card.url !== "") lines.push("URL:" + escapeVcard(normalizeUrl(trimWhiteSpace(card.url))));
  if (card.address !== "") lines.push("ADR;TYPE=HOME:;;" + escapeVcard(card.address) + ";;;;");
  return ["BEGIN:VCARD", "VERSION:3.0", ...lines.map(foldLine), "END:VCARD"].join("\r\n");
}

export const escapeIcal = escapeVcard;

export function eventText(event: EventPayload): string {
  const lines = ["BEGIN:VEVENT"];
  if (event.title !== "") lines.push("SUMMARY:" + escapeIcal(event.title));
  const start = toIcalUtc(event.start);
  if (start !== "") lines.push("DTSTART:" + start);
  const end = toIcalUtc(event.end);
  if (end !== "") lines.push("DTEND:" + end);
  if (event.location !== "") lines.push("LOCATION:" + escapeIcal(event.location));
  if (event.description !== "") lines.push("DESCRIPTION:" + escapeIcal(event.description));
  lines.push("END:VEVENT");
  return lines.join("\r\n");
}
