// @vitest-environment jsdom
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { LanguageProvider } from "../app/LanguageProvider.tsx";
import { makeItem } from "../testing/libraryFixtures.ts";
import { LibraryList } from "./LibraryList.tsx";

afterEach(cleanup);

describe("LibraryList", () => {
  it("puts only the rows in and near view into the page, spacers standing for the rest", () => {
    const items = Array.from({ length: 500 }, (_, i) => makeItem({ name: `n${i}` }));
    const { container } = render(
      <LanguageProvider>
        <LibraryList
          groups={[{ folder: null, items }]}
          hasItems
          loading={false}
          currentId={null}
          onPress={() => {}}
        />
      </LanguageProvider>,
    );
    const list = container.querySelector<HTMLElement>(".library-scroll")!;
    const names = () =>
      [...list.querySelectorAll(".library-label > span")].map((span) => span.textContent);
    const spacers = () =>
      [...list.querySelectorAll<HTMLElement>(":scope > div")].map((div) => div.style.height);

    const first = names();
    expect(first[0]).toBe("n0");
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(100);
    // Heading 25 px, then 500 rows of 34 px, of which the drawn ones take their own place.
    expect(spacers()).toEqual([`${25 + 500 * 34 - 25 - first.length * 34}px`]);

    fireEvent.scroll(list, { target: { scrollTop: 34 * 250 } });
    const middle = names();
    expect(middle).toContain("n250");
    expect(middle).not.toContain("n0");
    expect(middle).not.toContain("n499");
    expect(spacers()).toHaveLength(2);
  });
});
