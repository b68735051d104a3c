import type { TextPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface TextFormProps {
  payload: TextPayload;
  onChange: (payload: TextPayload) => void;
}

export function TextForm({ payload, onChange }: TextFormProps) {
  const { t } = useLanguage();
  return (
    <Field label={t("form.text")}>
      <textarea
        rows={5}
        value={payload.text}
        onChange={(e) => onChange({ ...payload, text: e.currentTarget.value })}
      />
    </Field>
  );
}
