// The interface's one notion of white space. Spelled out rather than left to
// the engine's \s so that it cannot drift with the Unicode tables.
const whiteSpaceClass =
  "\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

/** Matches one white-space character; usable inside other patterns as `[${whiteSpaceSet}]`. */
export const whiteSpaceSet = whiteSpaceClass;

const anyWhiteSpace = new RegExp(`[${whiteSpaceClass}]`);

/** True for a UTF-16 code unit of the white-space set. */
export function isWhiteSpaceUnit(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * Removes white space at both ends, and nothing else. Scans from each end
 * instead of using an anchored pattern, which backtracks quadratically over a
 * long run of white space inside the text.
 */
export function trimWhiteSpace(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isWhiteSpaceUnit(text.charCodeAt(start))) start++;
  while (end > start && isWhiteSpaceUnit(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** True when the text holds at least one white-space character. */
export function hasWhiteSpace(text: string): boolean {
  return anyWhiteSpace.test(text);
}
