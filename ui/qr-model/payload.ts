export type PayloadKind =
  "url" | "text" | "email" | "phone" | "sms" | "wifi" | "vcard" | "geo" | "event" | "cloud";

/** The kinds in the order of the window's kind list. */
export const payloadKinds: readonly PayloadKind[] = [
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
];

export type WifiEncryption = "WPA" | "WEP" | "nopass";

export interface UrlPayload {
  kind: "url";
  url: string;
}
export interface TextPayload {
  kind: "text";
  text: string;
}
export interface EmailPayload {
  kind: "email";
  to: string;
  subject: string;
  body: string;
}
export interface PhonePayload {
  kind: "phone";
  number: string;
}
export interface SmsPayload {
  kind: "sms";
  number: string;
  message: string;
}
export interface WifiPayload {
  kind: "wifi";
  ssid: string;
  password: string;
  encryption: WifiEncryption;
  hidden: boolean;
}
export interface VcardPayload {
  kind: "vcard";
  firstName: string;
  lastName: string;
  org: string;
  title: string;
  phone: string;
  email: string;
  url: string;
  address: string;
}
export interface GeoPayload {
  kind: "geo";
  lat: number;
  lng: number;
}
/** `start` and `end` are local date-time texts such as 2025-06-15T18:30; `end` may be empty. */
export interface EventPayload {
  kind: "event";
  title: string;
  start: string;
  end: string;
  location: string;
  description: string;
}
/** A code on the cloud service; `url` is its public short link, which the symbol stores. */
export interface CloudPayload {
  kind: "cloud";
  uuid: string;
  url: string;
  title: string;
  target: string;
  visits: number;
  revision: number;
}

export type Payload =
  | UrlPayload
  | TextPayload
  | EmailPayload
  | PhonePayload
  | SmsPayload
  | WifiPayload
  | VcardPayload
  | GeoPayload
  | EventPayload
  | CloudPayload;

export type PayloadOf<K extends PayloadKind> = Extract<Payload, { kind: K }>;

/** A new payload of the kind with every field at its starting value, `kind` first. */
export function emptyPayload<K extends PayloadKind>(kind: K): PayloadOf<K> {
  return starting[kind]() as PayloadOf<K>;
}

const starting: { [K in PayloadKind]: () => PayloadOf<K> } = {
  url: () => ({ kind: "url", url: "" }),
  text: () => ({ kind: "text", text: "" }),
  email: () => ({ kind: "email", to: "", subject: "", body: "" }),
  phone: () => ({ kind: "phone", number: "" }),
  sms: () => ({ kind: "sms", number: "", message: "" }),
  wifi: () => ({ kind: "wifi", ssid: "", password: "", encryption: "WPA", hidden: false }),
  vcard: () => ({
    kind: "vcard",
    firstName: "",
    lastName: "",
    org: "",
    title: "",
    phone: "",
    email: "",
    url: "",
    address: "",
  }),
  geo: () => ({ kind: "geo", lat: 0, lng: 0 }),
  event: () => ({ kind: "event", title: "", start: "", end: "", location: "", description: "" }),
  cloud: () => ({
    kind: "cloud",
    uuid: "",
    url: "",
    title: "",
    target: "",
    visits: 0,
    revision: 0,
  }),
};
