// @vitest-environment jsdom
import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider, useLanguage } from "./LanguageProvider.tsx";
import type { LanguageContextValue } from "./LanguageProvider.tsx";

function Probe({ seen }: { seen?: LanguageContextValue[] }) {
  const value = useLanguage();
  seen?.push(value);
  const { lang, chosen, t, setLang } = value;
  return (
    <div>
      <p data-testid="state">{`${lang} ${chosen}`}</p>
      <p data-testid="kind">{t("kind.wifi")}</p>
      <p data-testid="missing">{t("kind.nothing")}</p>
      <button onClick={() => setLang("es")}>es</button>
      <button onClick={() => setLang("en")}>en</button>
    </div>
  );
}

function renderProbe(seen?: LanguageContextValue[]) {
  return render(
    <StrictMode>
      <LanguageProvider>
        <Probe seen={seen} />
      </LanguageProvider>
    </StrictMode>,
  );
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.lang = "es";
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("LanguageProvider", () => {
  it.each([
    [null, "en false", "Wi-Fi"],
    ["fr", "en false", "Wi-Fi"],
    ["EN", "en false", "Wi-Fi"],
    ["es", "es true", "WiFi"],
    ["en", "en true", "Wi-Fi"],
  ])("starts from the stored value %j as %j", (stored, state, kindText) => {
    if (stored !== null) localStorage.setItem("vey.language", stored);
    renderProbe();
    expect(screen.getByTestId("state").textContent).toBe(state);
    expect(screen.getByTestId("kind").textContent).toBe(kindText);
    expect(document.documentElement.lang).toBe(state.slice(0, 2));
  });

  it("switches everything to the chosen language at once and remembers it", async () => {
    renderProbe();
    await userEvent.click(screen.getByRole("button", { name: "es" }));
    expect(screen.getByTestId("state").textContent).toBe("es true");
    expect(screen.getByTestId("kind").textContent).toBe("WiFi");
    expect(screen.getByTestId("missing").textContent).toBe("");
    expect(document.documentElement.lang).toBe("es");
    expect(localStorage.getItem("vey.language")).toBe("es");
  });

  it("records a choice of the language already shown", async () => {
    localStorage.setItem("vey.language", "EN");
    renderProbe();
    await userEvent.click(screen.getByRole("button", { name: "en" }));
    expect(screen.getByTestId("state").textContent).toBe("en true");
    expect(localStorage.getItem("vey.language")).toBe("en");
  });

  it("switches even when the storage refuses to keep the choice", async () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    renderProbe();
    await userEvent.click(screen.getByRole("button", { name: "es" }));
    expect(screen.getByTestId("state").textContent).toBe("es true");
  });

  it("reads the storage only when it mounts", () => {
    const { rerender } = renderProbe();
    localStorage.setItem("vey.language", "es");
    rerender(
      <StrictMode>
        <LanguageProvider>
          <Probe />
        </LanguageProvider>
      </StrictMode>,
    );
    expect(screen.getByTestId("state").textContent).toBe("en false");
  });

  it("keeps t while the language stays and setLang for its whole life", async () => {
    const seen: LanguageContextValue[] = [];
    renderProbe(seen);
    await userEvent.click(screen.getByRole("button", { name: "en" }));
    await userEvent.click(screen.getByRole("button", { name: "es" }));
    const english = seen.filter((value) => value.lang === "en");
    const spanish = seen.filter((value) => value.lang === "es");
    expect(english.some((value) => value.chosen)).toBe(true);
    expect(new Set(english.map((value) => value.t)).size).toBe(1);
    expect(spanish[0].t).not.toBe(english[0].t);
    expect(new Set(seen.map((value) => value.setLang)).size).toBe(1);
  });
});

describe("useLanguage", () => {
  it("throws outside a LanguageProvider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useLanguage())).toThrow(
      "useLanguage necesita estar dentro de LanguageProvider",
    );
  });

  it("hands t the current language and params", () => {
    const { result } = renderHook(() => useLanguage(), { wrapper: LanguageProvider });
    expect(result.current.t("style.angle", { value: 45 })).toBe("Angle 45°");
    act(() => result.current.setLang("es"));
    expect(result.current.t("style.angle", { value: 45 })).toBe("Ángulo 45°");
  });
});
