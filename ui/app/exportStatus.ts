/**
 * Runs one export and gives the toolbar status it ends with: `saved` when the file was written,
 * nothing when the save dialog was cancelled, the message of an error raised by the interface's
 * own code, or `saveError` for anything else (the host's error texts are never shown as such).
 */
export async function exportStatus(
  run: () => Promise<boolean>,
  saved: string,
  saveError: string,
): Promise<string | null> {
  try {
    return (await run()) ? saved : null;
  } catch (error) {
    return error instanceof Error && error.message !== "" ? error.message : saveError;
  }
}
