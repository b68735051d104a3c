import { createContext, useCallback, useContext, useEffect, useMemo, useState } from "react";
import type { ReactNode } from "react";
import { defaultLanguage } from "./languages.ts";
import type { LanguageCode } from "./languages.ts";
import { storedLanguage, storeLanguage } from "./storedLanguage.ts";
import { translate } from "./translate.ts";
import type { TranslateParams } from "./translate.ts";

export interface LanguageContextValue {
  lang: LanguageCode;
  /** Stores `lang` as the user's choice and switches the whole interface to it. */
  setLang: (lang: LanguageCode) => void;
  /** The text of `key` in the current language; undefined for an unknown key. */
  t: (key: string, params?: TranslateParams) => string | undefined;
  /** True once the user has chosen a language, in this run or an earlier one. */
  chosen: boolean;
}

export const LanguageContext = createContext<LanguageContextValue | null>(null);

interface LanguageState {
  lang: LanguageCode;
  chosen: boolean;
}

function initialState(): LanguageState {
  const stored = storedLanguage();
  return stored === null
    ? { lang: defaultLanguage, chosen: false }
    : { lang: stored, chosen: true };
}

export function LanguageProvider({ children }: { children: ReactNode }) {
  // Storage is read at mount only; a value written later by anything else waits for the next start.
  const [{ lang, chosen }, setState] = useState(initialState);

  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);

  const setLang = useCallback((next: LanguageCode) => {
    storeLanguage(next);
    setState({ lang: next, chosen: true });
  }, []);

  const t = useCallback(
    (key: string, params?: TranslateParams) => translate(lang, key, params),
    [lang],
  );

  const value = useMemo(() => ({ lang, setLang, t, chosen }), [lang, setLang, t, chosen]);
  return <LanguageContext value={value}>{children}</LanguageContext>;
}

/** The language of the nearest `LanguageProvider`; throws when there is none. */
export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (value === null) throw new Error("useLanguage necesita estar dentro de LanguageProvider");
  return value;
}
