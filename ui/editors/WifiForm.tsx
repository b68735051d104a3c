import type { WifiEncryption, WifiPayload } from "../qr-model/payload.ts";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "./Field.tsx";

export interface WifiFormProps {
  payload: WifiPayload;
  onChange: (payload: WifiPayload) => void;
}

const encryptionOptions: readonly { value: WifiEncryption; label: string }[] = [
  { value: "WPA", label: "form.encWpa" },
  { value: "WEP", label: "form.encWep" },
  { value: "nopass", label: "form.encNone" },
];

export function WifiForm({ payload, onChange }: WifiFormProps) {
  const { t } = useLanguage();
  return (
    <>
      <Field label={t("form.ssid")}>
        <input
          type="text"
          value={payload.ssid}
          onChange={(e) => onChange({ ...payload, ssid: e.currentTarget.value })}
        />
      </Field>
      <Field label={t("form.encryption")}>
        <select
          value={payload.encryption}
          onChange={(e) =>
            onChange({ ...payload, encryption: e.currentTarget.value as WifiEncryption })
          }
        >
          {encryptionOptions.map((option) => (
            <option key={option.value} value={option.value}>
              {t(option.label)}
            </option>
          ))}
        </select>
      </Field>
      {/* Hiding the field leaves `password` in the payload, so switching back restores it. */}
      {payload.encryption !== "nopass" && (
        <Field label={t("form.password")}>
          <input
            type="text"
            value={payload.password}
            onChange={(e) => onChange({ ...payload, password: e.currentTarget.value })}
          />
        </Field>
      )}
      <label className="check">
        <input
          type="checkbox"
          checked={payload.hidden}
          onChange={(e) => onChange({ ...payload, hidden: e.currentTarget.checked })}
        />
        {t("form.hidden")}
      </label>
    </>
  );
}
