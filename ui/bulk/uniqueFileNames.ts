import { isWhiteSpaceUnit } from "../qr-model/whiteSpace.ts";

const controlUnits = Array.from({ length: 0x20 }, (_, code) => String.fromCharCode(code));

/** Characters that may not stand in a file name: \ / : * ? " < > | and U+0000 to U+001F. */
export const unsafeFileNameChars: ReadonlySet<string> = new Set([
  "\\",
  "/",
  ":",
  "*",
  "?",
  '"',
  "<",
  ">",
  "|",
  ...controlUnits,
]);

const maxBaseLength = 60;

const isEdgeUnit = (code: number) => code === 0x2d || code === 0x2e || isWhiteSpaceUnit(code);

/**
 * A file base name made from a row's name: unsafe characters become "-", runs of "-" shrink to
 * one, "-", "." and white space go from both ends, and the first 60 code units are kept. The
 * result may be empty.
 */
export function sanitizeFileName(name: string): string {
  let replaced = "";
  for (const unit of name.split("")) {
    const next = unsafeFileNameChars.has(unit) ? "-" : unit;
    if (next === "-" && replaced.endsWith("-")) continue;
    replaced += next;
  }
  let start = 0;
  let end = replaced.length;
  while (start < end && isEdgeUnit(replaced.charCodeAt(start))) start++;
  while (end > start && isEdgeUnit(replaced.charCodeAt(end - 1))) end--;
  return cutAt(replaced.slice(start, end), maxBaseLength);
}

/**
 * The first `length` code units, one fewer when the cut would split a surrogate pair: half a pair
 * cannot be written as UTF-8, so the path could not be sent to the file service.
 */
function cutAt(text: string, length: number): string {
  if (text.length <= length) return text;
  const last = text.charCodeAt(length - 1);
  const next = text.charCodeAt(length);
  const splitsPair = last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff;
  return text.slice(0, splitsPair ? length - 1 : length);
}

/**
 * One base name per row name, same order, none empty and no two equal without regard to letter
 * case: an empty clean name falls back to "vey-" and the 1-based position in four digits, and a
 * name already taken gets "-2", "-3", ... after it.
 */
export function uniqueFileNames(names: readonly string[]): string[] {
  const taken = new Set<string>();
  // The next count to try for each base: counts below it were all taken when last tried, and
  // nothing is ever released, so many rows of one name do not each start again from 2.
  const nextCount = new Map<string, number>();
  return names.map((name, index) => {
    const clean = sanitizeFileName(name);
    const base = clean !== "" ? clean : `vey-${String(index + 1).padStart(4, "0")}`;
    let candidate = base;
    let count = nextCount.get(base) ?? 2;
    if (taken.has(candidate.toLowerCase())) {
      while (taken.has(`${base}-${count}`.toLowerCase())) count++;
      candidate = `${base}-${count}`;
      count++;
    }
    nextCount.set(base, count);
    taken.add(candidate.toLowerCase());
    return candidate;
  });
}
