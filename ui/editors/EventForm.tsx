import type { EventPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface EventFormProps {
  payload: EventPayload;
  onChange: (payload: EventPayload) => void;
}

export function EventForm({ payload, onChange }: EventFormProps) {
  const { t } = useLanguage();
  return (
    <>
      <Field label={t("form.eventTitle")}>
        <input
          type="text"
          value={payload.title}
          onChange={(e) => onChange({ ...payload, title: e.currentTarget.value })}
        />
      </Field>
      {/* The local date-and-time value text (2025-06-15T18:30) is stored as is; cleared gives "". */}
      <div className="row wraps">
        <Field label={t("form.start")}>
          <input
            type="datetime-local"
            value={payload.start}
            onChange={(e) => onChange({ ...payload, start: e.currentTarget.value })}
          />
        </Field>
        <Field label={t("form.end")}>
          <input
            type="datetime-local"
            value={payload.end}
            onChange={(e) => onChange({ ...payload, end: e.currentTarget.value })}
          />
        </Field>
      </div>
      <Field label={t("form.location")}>
        <input
          type="text"
          value={payload.location}
          onChange={(e) => onChange({ ...payload, location: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.description")}>
        <textarea
          rows={3}
          value={payload.description}
          onChange={(e) => onChange({ ...payload, description: e.currentTarget.value })}
        />
      </Field>
    </>
  );
}
