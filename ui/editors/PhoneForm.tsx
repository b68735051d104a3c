import type { PhonePayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface PhoneFormProps {
  payload: PhonePayload;
  onChange: (payload: PhonePayload) => void;
}

export function PhoneForm({ payload, onChange }: PhoneFormProps) {
  const { t } = useLanguage();
  return (
    <Field label={t("form.phone")}>
      <input
        type="tel"
        value={payload.number}
        placeholder={t("form.phonePlaceholder")}
        onChange={(e) => onChange({ ...payload, number: e.currentTarget.value })}
      />
    </Field>
  );
}
