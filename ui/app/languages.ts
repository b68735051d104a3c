/** An interface language: Spanish or English. */
export type LanguageCode = "es" | "en";

export interface LanguageOption {
  value: LanguageCode;
  /** The language's own name, never translated. */
  label: string;
}

/** The interface languages in the order of the first-run buttons and the Settings select. */
export const languages: readonly LanguageOption[] = [
  { value: "es", label: "Español" },
  { value: "en", label: "English" },
];

/** The language used while the user has not chosen one. */
export const defaultLanguage: LanguageCode = "en";
