import type { Payload } from "./payload.ts";
import { readLocalDateTime } from "./icalTime.ts";
import { hasWhiteSpace, trimWhiteSpace, whiteSpaceSet } from "./whiteSpace.ts";

export type ValidationId =
  | "url-empty"
  | "url-spaces"
  | "text-empty"
  | "email-invalid"
  | "phone-missing"
  | "wifi-ssid"
  | "wifi-password"
  | "vcard-name"
  | "geo-lat"
  | "geo-lng"
  | "event-title"
  | "event-start"
  | "event-end"
  | "cloud-unminted";

const part = `[^${whiteSpaceSet}@]+`;
const emailPattern = new RegExp(`^${part}@${part}\\.${part}$`);
const anyDigit = /[0-9]/;

const inRange = (value: number, bound: number) =>
  Number.isFinite(value) && value >= -bound && value <= bound;

/** The reasons the payload cannot be shown yet, in a fixed order; empty when it is valid. */
export function validatePayload(payload: Payload): ValidationId[] {
  const ids: ValidationId[] = [];
  switch (payload.kind) {
    case "url": {
      const url = trimWhiteSpace(payload.url);
      if (url === "") ids.push("url-empty");
      else if (hasWhiteSpace(url)) ids.push("url-spaces");
      break;
    }
    case "text":
      if (payload.text === "") ids.push("text-empty");
      break;
    case "email":
      if (!emailPattern.test(trimWhiteSpace(payload.to))) ids.push("email-invalid");
      break;
    case "phone":
    case "sms":
      if (!anyDigit.test(payload.number)) ids.push("phone-missing");
      break;
    case "wifi":
      if (payload.ssid === "") ids.push("wifi-ssid");
      if (payload.encryption !== "nopass" && payload.password === "") ids.push("wifi-password");
      break;
    case "vcard":
      if (payload.firstName === "" && payload.lastName === "" && payload.org === "")
        ids.push("vcard-name");
      break;
    case "geo":
      if (!inRange(payload.lat, 90)) ids.push("geo-lat");
      if (!inRange(payload.lng, 180)) ids.push("geo-lng");
      break;
    case "event": {
      if (payload.title === "") ids.push("event-title");
      if (payload.start === "") ids.push("event-start");
      if (payload.start !== "" && payload.end !== "") {
        const start = readLocalDateTime(payload.start);
        const end = readLocalDateTime(payload.end);
        if (start !== undefined && end !== undefined && end <= start) ids.push("event-end");
      }
      break;
    }
    case "cloud":
      if (payload.url === "") ids.push("cloud-unminted");
      break;
  }
  return ids;
}
