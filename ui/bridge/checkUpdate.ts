import { invoke } from "./invoke.ts";

/** A newer version found by the updater service, kept by the host under `rid` until installed. */
export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  /** The release notes, or null when the manifest has none. */
  body: string | null;
  rawJson: unknown;
}

/** Asks the updater service for a newer version: its record, or null when there is none. */
export async function checkUpdate(): Promise<UpdateRecord | null> {
  return (await invoke<UpdateRecord | null>("updater", "check", {})) ?? null;
}
