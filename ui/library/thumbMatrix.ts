import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import type { LibraryItem } from "./libraryRecords.ts";

/**
 * Module matrices of item versions, for the page's life, keyed by id ":" updatedAt; null marks a
 * version that could not be encoded, so that it is not tried again.
 */
export const thumbCache = new Map<string, ModuleMatrix | null>();

/** Past this many entries the cache is emptied before the next one goes in. */
const cacheBound = 200;

export function thumbKey(item: LibraryItem): string {
  return `${item.id}:${item.updatedAt}`;
}

function encodeItem(item: LibraryItem): ModuleMatrix | null {
  try {
    // A stored payload or style may have any shape: any failure, not only capacity, means none.
    return encodeMatrix(payloadToText(item.payload), item.style.ecc);
  } catch {
    return null;
  }
}

/** The item's matrix, encoded once per version; null when it cannot be encoded. */
export function thumbMatrix(item: LibraryItem): ModuleMatrix | null {
  const key = thumbKey(item);
  let matrix = thumbCache.get(key);
  if (matrix === undefined) {
    if (thumbCache.size > cacheBound) thumbCache.clear();
    matrix = encodeItem(item);
    thumbCache.set(key, matrix);
  }
  return matrix;
}
