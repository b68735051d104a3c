import { createStore } from "../app/createStore.ts";
import { checkUpdate, type UpdateRecord } from "../bridge/checkUpdate.ts";
import { downloadAndInstall } from "../bridge/downloadAndInstall.ts";
import { restartApp } from "../bridge/restartApp.ts";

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

/**
 * Downloads and installs `update`, reporting the download's percentage (0 to 100, halves rounded
 * up and never above 100) or null while the size is unknown; then restarts the program. Answers
 * null, or how it failed: "download" (download, check or hand-over) or "install" (the restart).
 * Never fails.
 */
export async function performInstall(
  update: PendingUpdate,
  onProgress: (percent: number | null) => void,
): Promise<null | "download" | "install"> {
  let total = 0;
  let received = 0;
  try {
    await downloadAndInstall(update.handle.rid, (message) => {
      if (message.event === "Started") {
        total = message.data.contentLength ?? 0;
        onProgress(total > 0 ? 0 : null);
      } else if (message.event === "Progress") {
        received += message.data.chunkLength;
        if (total > 0) onProgress(Math.min(100, Math.round((received / total) * 100)));
      } else if (message.event === "Finished") {
        onProgress(100);
      }
    });
  } catch {
    return "download";
  }
  try {
    await restartApp();
    return null;
  } catch {
    return "install";
  }
}

/**
 * Installs the pending update, if any, with its progress in the state; never fails. `installing`
 * is set before the first wait, so a second press finds the buttons already disabled.
 */
export async function installUpdate(): Promise<void> {
  const { pending } = updaterStore;
  if (pending === null) return;
  setUpdateState({ installing: true, error: null, progress: 0 });
  const error = await performInstall(pending, (progress) => setUpdateState({ progress }));
  setUpdateState({ installing: false, error, progress: undefined });
}
