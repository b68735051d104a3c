import { trimWhiteSpace } from "../qr-model/whiteSpace.ts";

/** The delimiters a first line is tested for, in the order that settles a tie. */
export const delimiterCandidates: readonly string[] = [",", ";", "\t"];

/** What the parser reads, and the one code unit that separates its cells. */
export interface SepLine {
  body: string;
  delimiter: string;
}

/** The cells of one record, as written (not trimmed); never empty. */
export type CsvRecord = string[];

const QUOTE = 0x22;
const LF = 0x0a;
const CR = 0x0d;

/** The candidate that splits the line into the most parts, quotes ignored; "," when none does. */
export function detectDelimiter(line: string): string {
  let best = delimiterCandidates[0];
  let bestCount = countUnits(line, best);
  for (const candidate of delimiterCandidates.slice(1)) {
    const count = countUnits(line, candidate);
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

function countUnits(text: string, unit: string): number {
  let count = 0;
  for (let at = text.indexOf(unit); at !== -1; at = text.indexOf(unit, at + 1)) count++;
  return count;
}

/**
 * Drops one leading byte-order mark and reads an optional "sep=" line. A separator line names
 * the delimiter and is left out of the body, whose line ends then all become LF; without one the
 * body is the text as given and the delimiter is detected from its first line.
 */
export function readSepLine(text: string): SepLine {
  const unmarked = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const lineEnd = unmarked.indexOf("\n");
  const firstLine = lineEnd === -1 ? unmarked : unmarked.slice(0, lineEnd);
  const trimmed = trimWhiteSpace(firstLine);
  if (trimmed.length === 5 && trimmed.slice(0, 4).toLowerCase() === "sep=") {
    const rest = lineEnd === -1 ? "" : unmarked.slice(lineEnd + 1);
    return { body: rest.replaceAll("\r\n", "\n"), delimiter: trimmed[4] };
  }
  return { body: unmarked, delimiter: detectDelimiter(firstLine) };
}

/**
 * The records of the text's body, in one pass over its code units. A double quote opens a quoted
 * section only while the cell is still empty; inside one, a doubled quote stands for one quote and
 * the delimiter, CR and LF are text. Outside quotes LF ends a record and CR is dropped.
 *
 * Cell text is gathered as slices of the body between special code units rather than one unit at
 * a time, so a long cell costs a few string joins, not one per character.
 */
export function parseCsv(text: string): CsvRecord[] {
  const { body, delimiter } = readSepLine(text);
  const separator = delimiter.charCodeAt(0);
  const records: CsvRecord[] = [];
  let record: string[] = [];
  let cell = "";
  let quoted = false;
  // Start of the run of plain code units not yet added to `cell`.
  let run = 0;

  const flush = (end: number) => {
    if (end > run) cell += body.slice(run, end);
  };

  for (let i = 0; i < body.length; i++) {
    const code = body.charCodeAt(i);
    if (quoted) {
      if (code !== QUOTE) continue;
      flush(i);
      if (body.charCodeAt(i + 1) === QUOTE) {
        cell += '"';
        i++;
      } else {
        quoted = false;
      }
      run = i + 1;
      continue;
    }
    if (code === QUOTE && cell === "" && run === i) {
      quoted = true;
      run = i + 1;
    } else if (code === separator) {
      flush(i);
      record.push(cell);
      cell = "";
      run = i + 1;
    } else if (code === LF) {
      flush(i);
      record.push(cell);
      records.push(record);
      record = [];
      cell = "";
      run = i + 1;
    } else if (code === CR) {
      flush(i);
      run = i + 1;
    }
  }
  flush(body.length);
  if (cell !== "" || record.length > 0) {
    record.push(cell);
    records.push(record);
  }
  return records;
}
