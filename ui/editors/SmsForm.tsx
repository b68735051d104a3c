import type { SmsPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface SmsFormProps {
  payload: SmsPayload;
  onChange: (payload: SmsPayload) => void;
}

export function SmsForm({ payload, onChange }: SmsFormProps) {
  const { t } = useLanguage();
  return (
    <>
      <Field label={t("form.phone")}>
        <input
          type="tel"
          value={payload.number}
          placeholder={t("form.phonePlaceholder")}
          onChange={(e) => onChange({ ...payload, number: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.message")}>
        <textarea
          rows={4}
          value={payload.message}
          onChange={(e) => onChange({ ...payload, message: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}
