import { createStore } from "../app/createStore.ts";
import { readCredential, removeCredential, writeCredential } from "../bridge/credentials.ts";
import { normalizeUrl } from "../qr-model/payloadText.ts";
import {
  createCode,
  getCode,
  listCodes,
  login,
  revokeToken,
  updateCode,
  type CloudCode,
  type CloudErrorCode,
  type CodeUpdate,
} from "./cloudClient.ts";

export interface CloudAccountState {
  /** The bearer token; null while signed out. */
  token: string | null;
  /** The account's e-mail as the server spells it; "" when none. */
  email: string;
  /** The account's codes as last listed, with local changes merged in. */
  codes: CloudCode[];
  /** A sign-in or a refresh of the list is running. */
  loading: boolean;
  /** The message key of the last failed sign-in or refresh; null after a success. */
  error: string | null;
}

export const emailStorageKey = "vey.vantlex.email";
export const tokenIdStorageKey = "vey.vantlex.token_id";
/** The keyring entry of the bearer token, which never goes to local storage. */
export const tokenStorageKey = "vey.vantlex.token";

export const cloudErrorKeys: Record<CloudErrorCode, string> = {
  credentials: "vantlex.err.credentials",
  unauthenticated: "vantlex.err.unauthenticated",
  forbidden: "vantlex.err.forbidden",
  not_found: "vantlex.err.not_found",
  validation_failed: "vantlex.err.validation_failed",
  rate_limited: "vantlex.err.rate_limited",
  service_unavailable: "vantlex.err.service_unavailable",
  conflict: "vantlex.err.conflict",
  offline: "vantlex.err.offline",
};

function storedText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function forget(key: string) {
  try {
    localStorage.removeItem(key);
  } catch {
    // Storage that cannot be written holds nothing of ours either.
  }
}

/** The current state; every change replaces it as a whole before the listeners run. */
export let cloudAccountStore: CloudAccountState = {
  token: null,
  email: storedText(emailStorageKey) ?? "",
  codes: [],
  loading: false,
  error: null,
};

const store = createStore(cloudAccountStore, (state) => (cloudAccountStore = state));

export const setCloudAccount = store.set;
export const subscribeCloudAccount = store.subscribe;
/** The account for a component, which draws again after every change. */
export const useCloudAccount = store.useStore;

/** The error's message when it has one, else "offline". */
export function errorMessageOf(error: unknown): string {
  return error instanceof Error && error.message !== "" ? error.message : "offline";
}

export function cloudErrorKey(error: unknown): string {
  const code = errorMessageOf(error);
  return Object.hasOwn(cloudErrorKeys, code)
    ? cloudErrorKeys[code as CloudErrorCode]
    : cloudErrorKeys.offline;
}

export function storedTokenId(): number | null {
  const text = storedText(tokenIdStorageKey);
  if (text === null || text.trim() === "") return null;
  const id = Number(text);
  return Number.isFinite(id) ? id : null;
}

/**
 * Reads the token kept in the keyring from an earlier run; found, the account is signed in. A
 * read that finds nothing or fails leaves it signed out. Called once when the interface starts.
 */
export async function restoreCloudAccount(): Promise<void> {
  let token: string | null;
  try {
    token = await readCredential(tokenStorageKey);
  } catch {
    return;
  }
  // A sign-in that finished meanwhile holds the newer token.
  if (token && cloudAccountStore.token === null) setCloudAccount({ token });
}

export async function clearCloudAccount(): Promise<void> {
  try {
    await removeCredential(tokenStorageKey);
  } catch {
    // The local account is cleared all the same.
  }
  forget(tokenIdStorageKey);
  forget(emailStorageKey);
  setCloudAccount({ token: null, email: "", codes: [], error: null });
}

export async function signIn(email: string, password: string): Promise<void> {
  setCloudAccount({ loading: true, error: null });
  try {
    const account = await login(email, password);
    await writeCredential(tokenStorageKey, account.token);
    localStorage.setItem(emailStorageKey, account.email);
    if (account.tokenId !== null) localStorage.setItem(tokenIdStorageKey, String(account.tokenId));
    setCloudAccount({ token: account.token, email: account.email, loading: false });
  } catch (failure) {
    setCloudAccount({ loading: false, error: cloudErrorKey(failure) });
    throw failure;
  }
  await refreshCodes();
}

export async function signOut(): Promise<void> {
  const { token } = cloudAccountStore;
  if (token !== null) {
    try {
      await revokeToken(token, storedTokenId());
    } catch {
      // A token the server did not revoke expires there; the local account goes in any case.
    }
  }
  await clearCloudAccount();
}

export async function refreshCodes(): Promise<void> {
  const { token } = cloudAccountStore;
  if (token === null) return;
  setCloudAccount({ loading: true, error: null });
  try {
    const { codes } = await listCodes(token);
    setCloudAccount({ codes, loading: false });
  } catch (failure) {
    setCloudAccount({ loading: false, error: cloudErrorKey(failure) });
  }
}

function heldToken(): string {
  const { token } = cloudAccountStore;
  if (token === null) throw new Error("unauthenticated");
  return token;
}

function replaceCode(record: CloudCode) {
  const { codes } = cloudAccountStore;
  if (!codes.some((code) => code.uuid === record.uuid)) return;
  setCloudAccount({ codes: codes.map((code) => (code.uuid === record.uuid ? record : code)) });
}

export async function fetchCode(uuid: string): Promise<CloudCode> {
  const record = await getCode(heldToken(), uuid);
  replaceCode(record);
  return record;
}

export async function createCloudCode(title: string, target: string): Promise<CloudCode> {
  const record = await createCode(heldToken(), title, normalizeUrl(target.trim()));
  setCloudAccount({ codes: [record, ...cloudAccountStore.codes] });
  return record;
}

export async function updateCloudCode(uuid: string, update: CodeUpdate): Promise<CloudCode> {
  const sent =
    update.target === undefined
      ? update
      : { ...update, target: normalizeUrl(update.target.trim()) };
  const record = await updateCode(heldToken(), uuid, sent);
  replaceCode(record);
  return record;
}
