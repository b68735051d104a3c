import { useState } from "react";
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import type { Payload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import type { LanguageCode } from "../app/languages.ts";
import { ContentForm } from "../editors/ContentForm.tsx";

/** Renders inside the real language provider, started in the given language. */
export function renderInLanguage(lang: LanguageCode, ui: ReactNode) {
  localStorage.setItem("vey.language", lang);
  return render(<LanguageProvider>{ui}</LanguageProvider>);
}

/**
 * Renders the form as its owner does: it keeps the payload that the form hands back and passes
 * it in again. `changes` records every payload handed back, in order.
 */
export function renderOwnedForm(initial: Payload, lang: LanguageCode = "en") {
  const changes: Payload[] = [];
  function Owner() {
    const [payload, setPayload] = useState(initial);
    return (
      <ContentForm
        payload={payload}
        onChange={(next) => {
          changes.push(next);
          setPayload(next);
        }}
        style={defaultStyle}
        onStyleChange={() => {}}
      />
    );
  }
  const view = renderInLanguage(lang, <Owner />);
  return { ...view, changes };
}
