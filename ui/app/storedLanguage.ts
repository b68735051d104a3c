import type { LanguageCode } from "./languages.ts";

/** Local-storage key of the language the user chose. */
export const languageStorageKey = "vey.language";

/**
 * The language code kept in local storage, or null when none is kept. Only the exact codes
 * count: an empty text, "EN" or "es-ES" mean that no choice was made.
 */
export function storedLanguage(): LanguageCode | null {
  let value: string | null;
  try {
    value = localStorage.getItem(languageStorageKey);
  } catch {
    // Storage that cannot be read is treated like storage that holds nothing.
    return null;
  }
  return value === "es" || value === "en" ? value : null;
}

/**
 * Keeps `lang` as the chosen language. A storage that refuses the write (full, or switched off)
 * costs only the memory of the choice at the next start; the switch itself still happens.
 */
export function storeLanguage(lang: LanguageCode): void {
  try {
    localStorage.setItem(languageStorageKey, lang);
  } catch {
    // Nothing to do: see above.
  }
}
