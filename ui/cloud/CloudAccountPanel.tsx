import { useState } from "react";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { cloudErrorKey, signIn, signOut, useCloudAccount } from "./cloudAccountStore.ts";

/** The Settings sheet's block in which the user signs in to the cloud service and out again. */
export function CloudAccountPanel() {
  const { t } = useLanguage();
  const { token, email: accountEmail } = useCloudAccount();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  async function connect() {
    setBusy(true);
    setError(null);
    try {
      await signIn(email.trim(), password);
      setEmail("");
      setPassword("");
    } catch (failure) {
      setError(t(cloudErrorKey(failure)) ?? null);
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="field">
      <span>{t("vantlex.heading")}</span>
      {token !== null ? (
        <p className="account-line">
          <span className="muted">{accountEmail}</span>{" "}
          <button type="button" className="btn" onClick={() => void signOut()}>
            {t("vantlex.signOut")}
          </button>
        </p>
      ) : (
        <>
          <p className="muted account-line">{t("vantlex.disconnected")}</p>
          <div className="credentials-row">
            <input
              type="email"
              value={email}
              placeholder={t("vantlex.email")}
              spellCheck={false}
              onChange={(event) => setEmail(event.currentTarget.value)}
            />
            <input
              type="password"
              value={password}
              placeholder={t("vantlex.password")}
              onChange={(event) => setPassword(event.currentTarget.value)}
            />
            <button
              type="button"
              className="btn"
              disabled={busy || email.trim() === "" || password === ""}
              onClick={() => void connect()}
            >
              {busy ? t("vantlex.signingIn") : t("vantlex.signIn")}
            </button>
          </div>
          {error !== null && <p className="error-line">{error}</p>}
        </>
      )}
    </div>
  );
}
