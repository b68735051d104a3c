import { createStore } from "../app/createStore.ts";
import { checkUpdate, type UpdateRecord } from "../bridge/checkUpdate.ts";

/** A newer version offered by the update server. */
export interface PendingUpdate {
  version: string;
  /** The release notes; "" when there are none. */
  notes: string;
  /** The host's update object, which names the update it keeps by `rid`. */
  handle: UpdateRecord;
}

export interface UpdateState {
  /** A check has finished at least once. */
  checked: boolean;
  checking: boolean;
  /** The newer version found by the last check; null when none was found or the check failed. */
  pending: PendingUpdate | null;
  /** While installing: the download percentage, or null without a total size; absent otherwise. */
  progress?: number | null;
  installing: boolean;
  error: null | "download" | "install";
}

/** The current state; every change replaces it as a whole before the listeners run. */
export let updaterStore: UpdateState = {
  checked: false,
  checking: false,
  pending: null,
  installing: false,
  error: null,
};

const store = createStore(updaterStore, (state) => (updaterStore = state));

/** Merges the fields given into a new state and notifies; a field set to undefined is removed. */
export const setUpdateState = store.set;
export const subscribeUpdater = store.subscribe;
/** The updater's state for a component, which draws again after every change. */
export const useUpdater = store.useStore;

export function updateAvailable(state: UpdateState): boolean {
  return state.checked && state.pending !== null;
}

/** The newer version the updater service offers, or null when there is none or the check failed. */
export async function queryUpdate(): Promise<PendingUpdate | null> {
  try {
    const record = await checkUpdate();
    if (record === null || typeof record.version !== "string") return null;
    return { version: record.version, notes: record.body ?? "", handle: record };
  } catch {
    return null;
  }
}

let latestCheck = 0;

/**
 * Looks for a newer version and records the outcome; never fails. Each check replaces `pending`.
 * When checks overlap, only the one started last writes its outcome, so `checking` stays true
 * until that one has finished.
 */
export async function checkForUpdate(): Promise<void> {
  const check = ++latestCheck;
  setUpdateState({ checking: true });
  const pending = await queryUpdate();
  if (check !== latestCheck) return;
  setUpdateState({ pending, checked: true, checking: false });
}
