import type { GeoPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface GeoFormProps {
  payload: GeoPayload;
  onChange: (payload: GeoPayload) => void;
}

// The payload holds numbers, not texts: the standard conversion turns an empty input (which is
// also what the browser reports for a number still being typed, such as a lone "-") into 0.
const toNumber = (text: string) => Number(text);

export function GeoForm({ payload, onChange }: GeoFormProps) {
  const { t } = useLanguage();
  return (
    <div className="row">
      <Field label={t("form.lat")}>
        <input
          type="number"
          step="any"
          value={payload.lat}
          onChange={(e) => onChange({ ...payload, lat: toNumber(e.currentTarget.value) })}
        />
      </Field>
      <Field label={t("form.lng")}>
        <input
          type="number"
          step="any"
          value={payload.lng}
          onChange={(e) => onChange({ ...payload, lng: toNumber(e.currentTarget.value) })}
        />
      </Field>
    </div>
  );
}
