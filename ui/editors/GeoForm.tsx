import { useState } from "react";
import type { GeoPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";
import { shownText, storedNumber } from "./numberDraft.ts";

export interface GeoFormProps {
  payload: GeoPayload;
  onChange: (payload: GeoPayload) => void;
}

/**
 * A coordinate input: it stores a number on every change, and keeps showing what is being typed
 * until the field is left, so that an unfinished "-" is not replaced by the 0 it stores.
 */
function CoordinateInput({ value, onValue }: { value: number; onValue: (value: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      step="any"
      value={shownText(draft, value)}
      onChange={(e) => {
        const text = e.currentTarget.value;
        setDraft(text);
        onValue(storedNumber(text));
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

export function GeoForm({ payload, onChange }: GeoFormProps) {
  const { t } = useLanguage();
  return (
    <div className="row">
      <Field label={t("form.lat")}>
        <CoordinateInput value={payload.lat} onValue={(lat) => onChange({ ...payload, lat })} />
      </Field>
      <Field label={t("form.lng")}>
        <CoordinateInput value={payload.lng} onValue={(lng) => onChange({ ...payload, lng })} />
      </Field>
    </div>
  );
}
