import type { LanguageCode } from "./languages.ts";
import { messageTables } from "./messageTables.ts";

/** Values for the `{name}` placeholders of a message. */
export type TranslateParams = Readonly<Record<string, string | number>>;

const placeholder = /\{([\p{L}0-9_]+)\}/gu;

/**
 * The text of `key` in the table of `lang`, with its placeholders filled from `params`.
 * Gives undefined for a key the table lacks: the caller shows nothing, never the key and never
 * the other language's text. Without `params` the text comes back exactly as stored.
 */
export function translate(
  lang: LanguageCode,
  key: string,
  params?: TranslateParams,
): string | undefined {
  const table: Readonly<Record<string, string>> = messageTables[lang];
  // Own keys only, so that names such as "constructor" or "__proto__" are not found.
  if (!Object.hasOwn(table, key)) return undefined;
  const text = table[key];
  if (params === undefined) return text;
  // One left-to-right pass: text brought in by a value is never scanned again.
  return text.replace(placeholder, (whole: string, name: string) => {
    if (!Object.hasOwn(params, name)) return whole;
    const value: unknown = params[name];
    return typeof value === "string" || typeof value === "number" ? String(value) : whole;
  });
}
