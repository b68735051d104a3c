import { describe, expect, it } from "vitest";
import type { LanguageCode } from "./languages.ts";
import { translate } from "./translate.ts";
import type { TranslateParams } from "./translate.ts";

describe("translate", () => {
  it.each<[string, LanguageCode, string, TranslateParams | undefined, string]>([
    [
      "leaves placeholders as written without params",
      "en",
      "style.angle",
      undefined,
      "Angle {value}°",
    ],
    ["fills a number placeholder", "en", "style.angle", { value: 45 }, "Angle 45°"],
    ["writes a number in its shortest form", "en", "style.logoSize", { value: 4.5 }, "Size 4.5%"],
    [
      "inserts 0 for a zero value",
      "es",
      "bulk.exporting",
      { done: 0, total: 12 },
      "Exportando 0 de 12…",
    ],
    [
      "keeps a placeholder that has no value",
      "en",
      "bulk.rowError",
      { line: 3 },
      "Row 3: {reason}",
    ],
    ["keeps placeholders for an empty record", "en", "bulk.rowError", {}, "Row {line}: {reason}"],
    [
      "removes a placeholder whose value is empty",
      "en",
      "bulk.rowError",
      { line: 7, reason: "" },
      "Row 7: ",
    ],
    [
      "matches names case-sensitively",
      "en",
      "bulk.rowError",
      { Line: 3, LINE: 4 },
      "Row {line}: {reason}",
    ],
    [
      "does not scan the text a value brings in",
      "en",
      "bulk.rowError",
      { line: "{reason}", reason: "{line}" },
      "Row {reason}: {line}",
    ],
    [
      "returns a text without placeholders unchanged",
      "es",
      "about.close",
      { version: "1" },
      "Cerrar",
    ],
    ["takes the text of the language asked for", "es", "kind.wifi", undefined, "WiFi"],
    ["differs between languages only in wording", "en", "kind.wifi", undefined, "Wi-Fi"],
  ])("%s", (_, lang, key, params, expected) => {
    expect(translate(lang, key, params)).toBe(expected);
  });

  it.each<[LanguageCode, string]>([
    ["en", "kind.unknown"],
    ["es", "kind.unknown"],
    ["en", "KIND.URL"],
    ["en", ""],
    ["en", "constructor"],
    ["es", "__proto__"],
    ["en", "toString"],
  ])("gives nothing in %s for the key %j, which no table holds", (lang, key) => {
    expect(translate(lang, key, { value: 1 })).toBeUndefined();
    expect(translate(lang, key)).toBeUndefined();
  });
});
