import { memo, useEffect, useMemo, useRef, useState } from "react";
import { useLanguage } from "../app/LanguageProvider.tsx";
import type { FolderGroup } from "./libraryList.ts";
import { formatTags } from "./libraryList.ts";
import type { LibraryItem } from "./libraryRecords.ts";
import { LibraryThumb } from "./LibraryThumb.tsx";
import { entryOffsets, listEntries, visibleRange } from "./listWindow.ts";
import type { EntryHeights } from "./listWindow.ts";

export interface LibraryListProps {
  groups: readonly FolderGroup[];
  /** The store holds at least one item, whether or not it passes the filter. */
  hasItems: boolean;
  loading: boolean;
  /** The item open in the editor, marked in the list. */
  currentId: string | null;
  /** Must keep its identity between drawings: rows that did not change are not drawn again. */
  onPress: (item: LibraryItem) => void;
}

// Until the page has laid the list out: the stylesheet's row height, a heading's usual one.
const startHeights: EntryHeights = { heading: 25, row: 34 };
/** Drawn beyond the visible part on either side, in pixels. */
const overscan = 400;
/** The visible height assumed while the list has not been measured. */
const assumedViewport = 600;

/** The scrolling list: a note when there is nothing to show, else the groups with their rows. */
export function LibraryList({ groups, hasItems, loading, currentId, onPress }: LibraryListProps) {
  const { t } = useLanguage();
  const scroll = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(0);
  const [heights, setHeights] = useState(startHeights);
  const entries = useMemo(() => listEntries(groups), [groups]);
  const offsets = useMemo(() => entryOffsets(entries, heights), [entries, heights]);
  const listed = groups.some((group) => group.items.length > 0);

  useEffect(() => {
    const element = scroll.current;
    if (element === null || typeof ResizeObserver !== "function") return;
    // Called once the list is laid out and whenever its size changes, before the next paint.
    const observer = new ResizeObserver(() => {
      setViewport(element.clientHeight);
      setHeights((known) => measureHeights(element, known));
    });
    observer.observe(element);
    return () => observer.disconnect();
    // Observed afresh when rows first appear, so that their heights are measured.
  }, [listed]);

  let content;
  if (!hasItems) {
    content = <p className="empty">{t(loading ? "library.loading" : "library.empty")}</p>;
  } else if (!listed) {
    content = <p className="empty">{t("library.noMatches")}</p>;
  } else {
    const total = offsets[entries.length];
    const span = Math.max(viewport, assumedViewport);
    // A list that has just become shorter may not have reported its clamped scroll yet.
    const top = Math.min(scrollTop, Math.max(0, total - span));
    const { start, end } = visibleRange(offsets, top, span, overscan);
    content = (
      <>
        {start > 0 && <div aria-hidden style={{ height: offsets[start] }} />}
        {entries.slice(start, end).map((entry) =>
          entry.kind === "heading" ? (
            <h3 key={entry.key} className="source-heading">
              {entry.folder?.name ?? t("library.noFolder")}
            </h3>
          ) : (
            <LibraryRow
              key={entry.key}
              item={entry.item}
              selected={entry.item.id === currentId}
              onPress={onPress}
            />
          ),
        )}
        {end < entries.length && <div aria-hidden style={{ height: total - offsets[end] }} />}
      </>
    );
  }
  return (
    <div
      className="library-scroll"
      ref={scroll}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      {content}
    </div>
  );
}

/** The heights of a heading and a row as laid out, margins included; `known` for any not found. */
function measureHeights(list: HTMLElement, known: EntryHeights): EntryHeights {
  const outer = (element: Element | null) => {
    if (!(element instanceof HTMLElement) || element.offsetHeight === 0) return null;
    const style = getComputedStyle(element);
    return element.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
  };
  const heading = outer(list.querySelector(":scope > .source-heading")) ?? known.heading;
  const row = outer(list.querySelector(":scope > .library-row")) ?? known.row;
  return heading === known.heading && row === known.row ? known : { heading, row };
}

interface LibraryRowProps {
  item: LibraryItem;
  selected: boolean;
  onPress: (item: LibraryItem) => void;
}

// Memoised: scrolling and typing in the search field redraw only the rows that appear or go.
const LibraryRow = memo(function LibraryRow({ item, selected, onPress }: LibraryRowProps) {
  return (
    <button
      type="button"
      className={selected ? "source-row library-row selected" : "source-row library-row"}
      onClick={() => onPress(item)}
    >
      <LibraryThumb item={item} />
      <span className="library-label">
        <span>{item.name}</span>
        {item.tags.length > 0 && <small className="library-tags">{formatTags(item.tags)}</small>}
      </span>
    </button>
  );
});
