// Local date-time texts as a datetime-local input gives them: 2025-06-15T18:30,
// optionally with :ss and a fraction. ASCII digits only.
const localDateTime = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$/;

function daysInMonth(year: number, month: number): number {
  // Day 0 of the next month is the last day of this one; UTC avoids any zone rule.
  const d = new Date(0);
  d.setUTCFullYear(year, month, 0);
  return d.getUTCDate();
}

/**
 * The instant (ms since the epoch) of a local date-time text in the system's
 * time zone, or undefined when it does not read as a valid date and time.
 * The engine's local-time rules are the ones wanted: a time in a
 * daylight-saving gap takes the offset in force before the change, and a time
 * that occurs twice is the earlier instant.
 */
export function readLocalDateTime(text: string): number | undefined {
  const m = localDateTime.exec(text);
  if (!m) return undefined;
  const [year, month, day, hour, minute] = [m[1], m[2], m[3], m[4], m[5]].map(Number);
  const second = m[6] === undefined ? 0 : Number(m[6]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  if (hour > 23 || minute > 59 || second > 59) return undefined;
  const local = new Date(2000, 0, 1, hour, minute, second, 0);
  // setFullYear, unlike the constructor, does not read years 0 to 99 as 19xx.
  local.setFullYear(year, month - 1, day);
  local.setHours(hour, minute, second, 0);
  const time = local.getTime();
  return Number.isNaN(time) ? undefined : time;
}

const pad = (value: number, width: number) => String(value).padStart(width, "0");

/** The UTC form YYYYMMDDTHHMMSSZ of a local date-time text, or "" when it is not one. */
export function toIcalUtc(text: string): string {
  const time = readLocalDateTime(text);
  if (time === undefined) return "";
  const d = new Date(time);
  return (
    pad(d.getUTCFullYear(), 4) +
    pad(d.getUTCMonth() + 1, 2) +
    pad(d.getUTCDate(), 2) +
    "T" +
    pad(d.getUTCHours(), 2) +
    pad(d.getUTCMinutes(), 2) +
    pad(d.getUTCSeconds(), 2) +
    "Z"
  );
}
