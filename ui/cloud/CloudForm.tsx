import { useEffect, useEffectEvent, useState } from "react";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Field } from "../editors/Field.tsx";
import type { CloudPayload } from "../qr-model/payload.ts";
import type { Style } from "../qr-model/style.ts";
import {
  cloudErrorKey,
  createCloudCode,
  fetchCode,
  refreshCodes,
  updateCloudCode,
  useCloudAccount,
} from "./cloudAccountStore.ts";
import { conflictRecord, type CloudCode } from "./cloudClient.ts";
import { cloudDesign, payloadFromCode } from "./cloudPayload.ts";

export interface CloudFormProps {
  payload: CloudPayload;
  onChange: (payload: CloudPayload) => void;
  style: Style;
  onStyleChange: (style: Style) => void;
}

/** What the inputs follow: a change of any of these resets them to the payload's values. */
const storedFields = (payload: CloudPayload) =>
  JSON.stringify([payload.uuid, payload.title, payload.target]);

/** The signed-out explanation of cloud codes. */
export function CloudPitch() {
  const { t } = useLanguage();
  return (
    <div className="cloud-pitch">
      <h3>{t("cloud.pitchTitle")}</h3>
      <p>{t("cloud.pitch")}</p>
      <ul>
        <li>{t("cloud.benefit1")}</li>
        <li>{t("cloud.benefit2")}</li>
        <li>{t("cloud.benefit3")}</li>
      </ul>
      <p className="muted">{t("cloud.connectHint")}</p>
      <p className="muted">{t("cloud.signup")}</p>
    </div>
  );
}

/** The Content form of a cloud code: pick or create one, retarget it, push the design. */
export function CloudForm(props: CloudFormProps) {
  const { token } = useCloudAccount();
  return token === null ? <CloudPitch /> : <SignedInForm {...props} token={token} />;
}

function SignedInForm({
  payload,
  onChange,
  style,
  onStyleChange,
  token,
}: CloudFormProps & { token: string }) {
  const { t } = useLanguage();
  const account = useCloudAccount();
  const [title, setTitle] = useState(payload.title);
  const [target, setTarget] = useState(payload.target);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [followed, setFollowed] = useState(storedFields(payload));
  const picked = payload.uuid !== "";

  // The inputs take the stored values whenever those change, and the error goes with them.
  if (followed !== storedFields(payload)) {
    setFollowed(storedFields(payload));
    setTitle(payload.title);
    setTarget(payload.target);
    setError(null);
  }

  const apply = (record: CloudCode) => {
    const next = payloadFromCode(record);
    onChange(next);
    if (record.style) onStyleChange(record.style);
    return next;
  };
  const applyRecord = useEffectEvent(apply);

  useEffect(() => {
    void refreshCodes();
  }, [token]);

  useEffect(() => {
    if (payload.uuid === "") return;
    let current = true;
    fetchCode(payload.uuid).then(
      (record) => current && applyRecord(record),
      () => current && setError("vantlex.err.stale"),
    );
    return () => void (current = false);
  }, [payload.uuid, token]);

  async function run(action: () => Promise<CloudCode>) {
    setBusy(true);
    setError(null);
    try {
      apply(await action());
    } catch (failure) {
      const record = conflictRecord(failure);
      if (record) {
        // The server's record replaces what was shown, and the conflict message stays with it.
        const shown = apply(record);
        setFollowed(storedFields(shown));
        setTitle(shown.title);
        setTarget(shown.target);
      }
      setError(cloudErrorKey(failure));
    } finally {
      setBusy(false);
    }
  }

  const save = () =>
    run(() =>
      updateCloudCode(payload.uuid, {
        target: target.trim(),
        design: cloudDesign(payload, style),
        expectedRevision: payload.revision,
      }),
    );

  const create = () =>
    run(async () => {
      const code = await createCloudCode(title.trim(), target.trim());
      return updateCloudCode(code.uuid, {
        design: cloudDesign(payloadFromCode(code), style),
        expectedRevision: code.revision,
      });
    });

  function pick(uuid: string) {
    if (uuid === "") {
      onChange({ ...payload, uuid: "", url: "", visits: 0, revision: 0 });
      return;
    }
    const code = account.codes.find((entry) => entry.uuid === uuid);
    if (code) onChange(payloadFromCode(code));
  }

  return (
    <>
      <Field label={t("form.cloudPick")}>
        <select value={payload.uuid} onChange={(event) => pick(event.currentTarget.value)}>
          <option value="">{t("form.cloudPickNew")}</option>
          {account.codes.map((code) => (
            <option key={code.uuid} value={code.uuid}>
              {code.title || code.uuid}
            </option>
          ))}
        </select>
      </Field>
      {account.loading && <p className="muted">{t("form.cloudLoading")}</p>}
      {picked ? (
        <Field label={t("form.cloudPublicUrl")}>
          <input type="text" value={payload.url} readOnly spellCheck={false} />
        </Field>
      ) : (
        <Field label={t("form.cloudTitle")}>
          <input
            type="text"
            value={title}
            placeholder={t("form.cloudTitlePlaceholder")}
            onChange={(event) => setTitle(event.currentTarget.value)}
          />
        </Field>
      )}
      <Field label={t("form.cloudTarget")}>
        <input
          type="text"
          value={target}
          placeholder={t("form.cloudTargetPlaceholder")}
          onChange={(event) => setTarget(event.currentTarget.value)}
        />
      </Field>
      {picked ? (
        <>
          <button type="button" className="btn" disabled={busy} onClick={() => void save()}>
            {busy ? t("form.cloudSaving") : t("form.cloudSave")}
          </button>
          <p className="muted">{t("form.cloudPushesDesign")}</p>
          <p className="muted">{t("form.cloudVisits", { visits: payload.visits })}</p>
          {payload.target === "" && <p className="muted">{t("form.cloudNoTarget")}</p>}
        </>
      ) : (
        <button type="button" className="btn" disabled={busy} onClick={() => void create()}>
          {busy ? t("form.cloudCreating") : t("form.cloudCreate")}
        </button>
      )}
      {error !== null ? (
        <p className="error-line">{t(error)}</p>
      ) : (
        account.error !== null && <p className="muted">{t(account.error)}</p>
      )}
    </>
  );
}
