import type { EmailPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface EmailFormProps {
  payload: EmailPayload;
  onChange: (payload: EmailPayload) => void;
}

export function EmailForm({ payload, onChange }: EmailFormProps) {
  const { t } = useLanguage();
  return (
    <>
      <Field label={t("form.emailTo")}>
        <input
          type="email"
          value={payload.to}
          placeholder={t("form.emailToPlaceholder")}
          onChange={(e) => onChange({ ...payload, to: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.subject")}>
        <input
          type="text"
          value={payload.subject}
          onChange={(e) => onChange({ ...payload, subject: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.message")}>
        <textarea
          rows={4}
          value={payload.body}
          onChange={(e) => onChange({ ...payload, body: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}
