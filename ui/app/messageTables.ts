import { englishMessages } from "./englishMessages.ts";
import type { MessageTable } from "./englishMessages.ts";
import type { LanguageCode } from "./languages.ts";
import { spanishMessages } from "./spanishMessages.ts";

export const messageTables: Readonly<Record<LanguageCode, MessageTable>> = {
  es: spanishMessages,
  en: englishMessages,
};
