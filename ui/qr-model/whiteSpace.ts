// The interface's one notion of white space. Spelled out rather than left to
// the engine's \s so that it cannot drift with the Unicode tables.
const whiteSpaceClass =
  "\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

/** Matches one white-space character; usable inside other patterns as `[${whiteSpaceSet}]`. */
export const whiteSpaceSet = whiteSpaceClass;

const edges = new RegExp(`^[${whiteSpaceClass}]+|[${whiteSpaceClass}]+$`, "g");
const anyWhiteSpace = new RegExp(`[${whiteSpaceClass}]`);

/** Removes white space at both ends, and nothing else. */
export function trimWhiteSpace(text: string): string {
  return text.replace(edges, "");
}

/** True when the text holds at least one white-space character. */
export function hasWhiteSpace(text: string): boolean {
  return anyWhiteSpace.test(text);
}
