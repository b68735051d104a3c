import type { UrlPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface UrlFormProps {
  payload: UrlPayload;
  onChange: (payload: UrlPayload) => void;
}

export function UrlForm({ payload, onChange }: UrlFormProps) {
  const { t } = useLanguage();
  return (
    <Field label={t("form.url")}>
      <input
        type="text"
        value={payload.url}
        placeholder={t("form.urlPlaceholder")}
        onChange={(e) => onChange({ ...payload, url: e.currentTarget.value })}
      />
    </Field>
  );
}
