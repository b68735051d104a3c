import type { VcardPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface VcardFormProps {
  payload: VcardPayload;
  onChange: (payload: VcardPayload) => void;
}

export function VcardForm({ payload, onChange }: VcardFormProps) {
  const { t } = useLanguage();
  return (
    <>
      <div className="row">
        <Field label={t("form.firstName")}>
          <input
            type="text"
            value={payload.firstName}
            onChange={(e) => onChange({ ...payload, firstName: e.currentTarget.value })}
          />
        </Field>
        <Field label={t("form.lastName")}>
          <input
            type="text"
            value={payload.lastName}
            onChange={(e) => onChange({ ...payload, lastName: e.currentTarget.value })}
          />
        </Field>
      </div>
      <div className="row">
        <Field label={t("form.org")}>
          <input
            type="text"
            value={payload.org}
            onChange={(e) => onChange({ ...payload, org: e.currentTarget.value })}
          />
        </Field>
        <Field label={t("form.jobTitle")}>
          <input
            type="text"
            value={payload.title}
            onChange={(e) => onChange({ ...payload, title: e.currentTarget.value })}
          />
        </Field>
      </div>
      <div className="row">
        <Field label={t("form.phone")}>
          <input
            type="tel"
            value={payload.phone}
            onChange={(e) => onChange({ ...payload, phone: e.currentTarget.value })}
          />
        </Field>
        <Field label={t("form.email")}>
          <input
            type="email"
            value={payload.email}
            onChange={(e) => onChange({ ...payload, email: e.currentTarget.value })}
          />
        </Field>
      </div>
      <Field label={t("form.website")}>
        <input
          type="text"
          value={payload.url}
          onChange={(e) => onChange({ ...payload, url: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.address")}>
        <input
          type="text"
          value={payload.address}
          onChange={(e) => onChange({ ...payload, address: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}
