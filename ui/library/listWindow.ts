import type { FolderGroup } from "./libraryList.ts";
import type { Folder, LibraryItem } from "./libraryRecords.ts";

// A long library is drawn a window at a time: only the entries in and near the visible part of
// the list are in the page, between two spacers that stand for the rest.

/** One line of the list: a group's heading or an item's row. */
export type ListEntry =
  | { kind: "heading"; key: string; folder: Folder | null }
  | { kind: "row"; key: string; item: LibraryItem };

/** The height of each kind of entry, in pixels. */
export interface EntryHeights {
  heading: number;
  row: number;
}

/** The groups as one run of entries, each heading before its rows. */
export function listEntries(groups: readonly FolderGroup[]): ListEntry[] {
  const entries: ListEntry[] = [];
  for (const group of groups) {
    const folder = group.folder;
    entries.push({ kind: "heading", key: `h:${folder?.id ?? ""}`, folder });
    for (const item of group.items) entries.push({ kind: "row", key: item.id, item });
  }
  return entries;
}

/** The top of each entry, and after them the height of them all (n + 1 values). */
export function entryOffsets(entries: readonly ListEntry[], heights: EntryHeights): Float64Array {
  const offsets = new Float64Array(entries.length + 1);
  for (let i = 0; i < entries.length; i++) {
    offsets[i + 1] = offsets[i] + heights[entries[i].kind];
  }
  return offsets;
}

/** The least index whose offset passes `test`, which holds from some index on; n + 1 if none. */
function firstWhere(offsets: Float64Array, test: (offset: number) => boolean): number {
  let low = 0;
  let high = offsets.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (test(offsets[mid])) high = mid;
    else low = mid + 1;
  }
  return low;
}

/**
 * The entries to draw, [start, end): those that reach into the visible span, widened by
 * `overscan` pixels on either side so that scrolling shows drawn rows.
 */
export function visibleRange(
  offsets: Float64Array,
  scrollTop: number,
  viewportHeight: number,
  overscan: number,
): { start: number; end: number } {
  const count = offsets.length - 1;
  const top = scrollTop - overscan;
  const bottom = scrollTop + viewportHeight + overscan;
  // Entry i spans [offsets[i], offsets[i + 1]): it is drawn when it ends below the top and
  // starts above the bottom.
  const start = Math.max(0, firstWhere(offsets, (y) => y > top) - 1);
  const end = Math.min(
    count,
    firstWhere(offsets, (y) => y >= bottom),
  );
  return { start: Math.min(start, end), end };
}
