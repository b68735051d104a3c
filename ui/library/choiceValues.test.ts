import { describe, expect, it } from "vitest";
import {
  folderChoiceValue,
  folderFromChoice,
  tagChoiceValue,
  tagFromChoice,
} from "./choiceValues.ts";

describe("option values", () => {
  it.each([null, "all", "", "tag:", "sales"])("carry the tag %j there and back", (tag) => {
    expect(tagFromChoice(tagChoiceValue(tag))).toBe(tag);
  });

  it("tell a tag spelled all from the all-tags entry", () => {
    expect(tagChoiceValue("all")).not.toBe(tagChoiceValue(null));
  });

  it.each(["all", null, "none", "3f6c0d1e-0000-4000-8000-000000000001"])(
    "carry the folder filter %j there and back",
    (folder) => {
      expect(folderFromChoice(folderChoiceValue(folder))).toBe(folder);
    },
  );
});
