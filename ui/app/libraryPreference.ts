/** Local-storage key of the library column's visibility: "1" shown, "0" hidden. */
export const libraryOpenStorageKey = "vey.library.open";

/** True only when "1" is stored; anything else, or no storage at all, hides the column. */
export function readLibraryOpen(): boolean {
  try {
    return localStorage.getItem(libraryOpenStorageKey) === "1";
  } catch {
    return false;
  }
}

export function writeLibraryOpen(open: boolean): void {
  try {
    localStorage.setItem(libraryOpenStorageKey, open ? "1" : "0");
  } catch {
    // A page without storage still toggles the column; the choice just does not outlive it.
  }
}
