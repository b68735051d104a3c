import { describe, expect, it } from "vitest";
import { toIcalUtc } from "./icalTime.ts";
import { withTimeZone } from "../testing/testTimeZone.ts";

describe("toIcalUtc", () => {
  it.each([
    ["UTC", "2025-06-15T18:30", "20250615T183000Z"],
    ["Europe/Madrid", "2025-06-15T18:30", "20250615T163000Z"],
    ["Europe/Madrid", "2025-01-15T18:30:45.999", "20250115T173045Z"],
    // 02:30 does not exist on 30 March: read with the winter offset (+1).
    ["Europe/Madrid", "2025-03-30T02:30", "20250330T013000Z"],
    // 02:30 happens twice on 26 October: the earlier, summer instant (+2).
    ["Europe/Madrid", "2025-10-26T02:30", "20251026T003000Z"],
    ["America/New_York", "2025-03-09T02:30", "20250309T073000Z"],
    ["America/New_York", "2025-11-02T01:30", "20251102T053000Z"],
    ["America/New_York", "2025-12-31T22:00:05", "20260101T030005Z"],
    ["Asia/Kolkata", "2025-06-15T18:30", "20250615T130000Z"],
    ["UTC", "0050-06-01T00:00", "00500601T000000Z"],
    ["UTC", "2024-02-29T23:59:59", "20240229T235959Z"],
  ])("in %s reads %s as %s", (zone, local, utc) => {
    expect(withTimeZone(zone, () => toIcalUtc(local))).toBe(utc);
  });

  it.each([
    "",
    "2025-06-15",
    "2025-06-15 18:30",
    "2025-06-15T18:30Z",
    "2025-06-15T18:30+02:00",
    "2025-02-29T10:00",
    "2025-13-01T10:00",
    "2025-00-10T10:00",
    "2025-04-31T10:00",
    "2025-06-15T24:00",
    "2025-06-15T23:60",
    "2025-06-15T23:59:60",
    "25-06-15T18:30",
    "２０２５-06-15T18:30",
    " 2025-06-15T18:30",
  ])("gives the empty text for %j", (text) => {
    expect(withTimeZone("Europe/Madrid", () => toIcalUtc(text))).toBe("");
  });
});
