/** The content kinds a CSV file can be generated for, in the order of the dialog's list. */
export const bulkKinds = ["url", "text", "wifi", "vcard"] as const;

export type BulkKind = (typeof bulkKinds)[number];

/** Each kind's columns, in the order of its template's header. */
export const bulkColumns: Readonly<Record<BulkKind, readonly string[]>> = {
  url: ["name", "url"],
  text: ["name", "text"],
  wifi: ["name", "ssid", "password", "encryption", "hidden"],
  vcard: ["name", "first_name", "last_name", "org", "title", "phone", "email", "url", "address"],
};

/** The column a file of the kind must have (for contacts, see `vcardNameColumns`). */
export const requiredColumn: Readonly<Record<BulkKind, string>> = {
  url: "url",
  text: "text",
  wifi: "ssid",
  vcard: "first_name",
};

/** A contact file needs any one of these. */
export const vcardNameColumns: readonly string[] = ["first_name", "last_name", "org"];

/**
 * The required column the header lacks, as a list of at most one name. Header names are
 * compared exactly, as the reader left them (trimmed and lower-cased).
 */
export function missingColumns(kind: BulkKind, headers: readonly string[]): string[] {
  const present = kind === "vcard" ? vcardNameColumns : [requiredColumn[kind]];
  return present.some((column) => headers.includes(column)) ? [] : [requiredColumn[kind]];
}
