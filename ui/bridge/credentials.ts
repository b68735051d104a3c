import { invoke } from "./invoke.ts";

/**
 * The secret stored under `key` in the user's keyring, or null when none is stored or no keyring
 * answers. Rejects only when the host refuses the call.
 */
export async function readCredential(key: string): Promise<string | null> {
  const secret = await invoke<string | null>("credentials", "get", { key });
  return typeof secret === "string" ? secret : null;
}

/** Stores `secret` under `key`, replacing any earlier one; rejects with the host's error text. */
export async function writeCredential(key: string, secret: string): Promise<void> {
  await invoke("credentials", "set", { key, secret });
}

/** Removes the secret under `key`; nothing stored is not a failure. */
export async function removeCredential(key: string): Promise<void> {
  await invoke("credentials", "remove", { key });
}
