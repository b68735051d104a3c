import { describe, expect, it } from "vitest";
import { shownText } from "./numberDraft.ts";

describe("shownText", () => {
  it.each([
    // what is being typed stays as typed
    ["", 0, ""],
    ["-0.5", -0.5, "-0.5"],
    ["1e-7", 1e-7, "1e-7"],
    ["40.4160", 40.416, "40.4160"],
    ["-0", -0, "-0"],
    // a field not being edited shows the stored number
    [null, -3.7038, "-3.7038"],
    [null, 1e-7, "1e-7"],
    [null, 0, "0"],
    // a number set from outside replaces the draft
    ["", 40.4168, "40.4168"],
    ["-12", -3.7038, "-3.7038"],
    ["-0", 0, "0"],
  ] as const)("shows draft %j with %d stored as %j", (draft, stored, shown) => {
    expect(shownText(draft, stored)).toBe(shown);
  });
});
