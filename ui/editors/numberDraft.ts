// A number field keeps two things apart: the text the user is typing and the number the payload
// stores. While a number is being typed the browser may report its unfinished text ("-", "1e-")
// as empty; storing that as 0 must not put "0" back into the field under the user's fingers.

/**
 * The number stored for the text that a number input reports: the standard text-to-number
 * conversion, so an empty or unfinished entry (reported as "") stores 0.
 */
export const storedNumber = (text: string): number => Number(text);

/**
 * The text a number field shows: the user's own text (`draft`, null when the field is not being
 * edited) while it still stands for the stored number, otherwise the stored number written out,
 * so that a value set from outside the field replaces what was typed.
 */
export function shownText(draft: string | null, stored: number): string {
  return draft !== null && Object.is(storedNumber(draft), stored) ? draft : String(stored);
}
