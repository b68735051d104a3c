import type { PayloadOf, WifiEncryption } from "../qr-model/payload.ts";
import type { BulkKind } from "./bulkColumns.ts";
import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";

/** Values of the "hidden" column, lower-cased, that mean a hidden network. */
export const hiddenTrueValues: readonly string[] = [
  "1",
  "true",
  "x",
  "y",
  "yes",
  "si",
  "sí",
  "verdadero",
  "oculta",
  "hidden",
];

/** Values of the "encryption" column, trimmed and lower-cased, that mean an open network. */
export const openNetworkValues: readonly string[] = [
  "nopass",
  "none",
  "open",
  "sin",
  "abierta",
  "ninguna",
  "ninguno",
];

/** Anything starting with "wep" is WEP, the open-network words are "nopass", the rest WPA. */
export function parseEncryption(cell: string): WifiEncryption {
  const value = trimWhiteSpace(cell).toLowerCase();
  if (value.startsWith("wep")) return "WEP";
  return openNetworkValues.includes(value) ? "nopass" : "WPA";
}

/**
 * The kind's payload from one row's values; a column the file lacks reads as "". Texts are taken
 * as the reader left them, so an address without a scheme stays without one.
 */
export function rowToPayload<K extends BulkKind>(
  kind: K,
  values: ReadonlyMap<string, string>,
): PayloadOf<K> {
  const cell = (column: string) => values.get(column) ?? "";
  return makers[kind](cell) as PayloadOf<K>;
}

const makers: { [K in BulkKind]: (cell: (column: string) => string) => PayloadOf<K> } = {
  url: (cell) => ({ kind: "url", url: cell("url") }),
  text: (cell) => ({ kind: "text", text: cell("text") }),
  wifi: (cell) => ({
    kind: "wifi",
    ssid: cell("ssid"),
    password: cell("password"),
    encryption: parseEncryption(cell("encryption")),
    hidden: hiddenTrueValues.includes(cell("hidden").toLowerCase()),
  }),
  vcard: (cell) => ({
    kind: "vcard",
    firstName: cell("first_name"),
    lastName: cell("last_name"),
    org: cell("org"),
    title: cell("title"),
    phone: cell("phone"),
    email: cell("email"),
    url: cell("url"),
    address: cell("address"),
  }),
};
