// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { languageStorageKey, storedLanguage, storeLanguage } from "./storedLanguage.ts";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("storedLanguage", () => {
  it.each([
    ["es", "es"],
    ["en", "en"],
    ["", null],
    ["EN", null],
    ["es-ES", null],
    ["fr", null],
    [" es", null],
  ])("reads the stored value %j as %j", (stored, expected) => {
    localStorage.setItem("vey.language", stored);
    expect(storedLanguage()).toBe(expected);
  });

  it("gives none when nothing is stored", () => {
    expect(storedLanguage()).toBeNull();
  });

  it("gives none when the storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(storedLanguage()).toBeNull();
  });
});

describe("storeLanguage", () => {
  it("writes the code under the language key", () => {
    storeLanguage("es");
    expect(localStorage.getItem(languageStorageKey)).toBe("es");
    expect(storedLanguage()).toBe("es");
  });

  it("survives a storage that refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => storeLanguage("en")).not.toThrow();
  });
});
