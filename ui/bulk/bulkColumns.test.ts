import { describe, expect, it } from "vitest";
import { missingColumns } from "./bulkColumns.ts";
import type { BulkKind } from "./bulkColumns.ts";

describe("missingColumns", () => {
  it.each<[BulkKind, string[], string[]]>([
    ["url", ["name", "url"], []],
    ["url", ["url"], []],
    ["url", ["name", "link"], ["url"]],
    ["url", [], ["url"]],
    ["url", ["URL"], ["url"]],
    ["text", ["notes", "text", "name"], []],
    ["text", ["name"], ["text"]],
    ["wifi", ["ssid"], []],
    ["wifi", ["name", "password", "encryption"], ["ssid"]],
    ["vcard", ["org"], []],
    ["vcard", ["last_name"], []],
    ["vcard", ["first_name", "email"], []],
    ["vcard", ["name", "email", "phone"], ["first_name"]],
  ])("for %s with the header %j reports %j missing", (kind, headers, missing) => {
    expect(missingColumns(kind, headers)).toEqual(missing);
  });
});
