import { Channel } from "./Channel.ts";
import { invoke } from "./invoke.ts";

/** What the updater service reports while it downloads a package, in the order it sends them. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/**
 * Downloads the update the host keeps under `rid`, checks it and hands over to its setup program;
 * `onEvent` hears the download's events. Where the hand-over ends the program it never settles;
 * a failure rejects with the host's error text.
 */
export async function downloadAndInstall(
  rid: number,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  try {
    await invoke("updater", "download-and-install", { onEvent: channel, rid });
  } catch (error) {
    // A call refused before the download began gets no end mark: stop listening here.
    channel.close();
    throw error;
  }
}
