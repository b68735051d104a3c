// The library's work that runs without the host, over 5,000 stored items: reading the rows,
// filtering, grouping and windowing per search keystroke, and the thumbnails of one window of
// the list (what a first drawing or a keystroke adds), beside what drawing every item would cost.
import { emptyPayload } from "../ui/qr-model/payload.ts";
import type { Payload } from "../ui/qr-model/payload.ts";
import { defaultStyle } from "../ui/qr-model/style.ts";
import type { Style } from "../ui/qr-model/style.ts";
import { svgMarkup } from "../ui/render/svgMarkup.ts";
import {
  allTags,
  filterItems,
  groupByFolder,
  parseTags,
} from "../ui/library/libraryList.ts";
import {
  entryOffsets,
  listEntries,
  visibleRange,
} from "../ui/library/listWindow.ts";
import {
  defaultLibraryFilter,
  folderFromRow,
  itemsFromRows,
} from "../ui/library/libraryRecords.ts";
import type {
  FolderRow,
  ItemRow,
  LibraryItem,
  TagRow,
} from "../ui/library/libraryRecords.ts";
import { thumbCache, thumbMatrix } from "../ui/library/thumbMatrix.ts";

const count = 5000;

function timePerCall(run: () => void, minMs = 300): number {
  for (let i = 0; i < 2; i++) run();
  let calls = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < minMs || calls < 3) {
    run();
    calls++;
    elapsed = performance.now() - start;
  }
  return elapsed / calls;
}

function once(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

// A mix like a real library: mostly web addresses, some texts and Wi-Fi cards, a few gradients.
function payloadOf(i: number): Payload {
  if (i % 5 === 3)
    return {
      ...emptyPayload("text"),
      text: `Table ${i}: ask for the daily menu`,
    };
  if (i % 5 === 4)
    return {
      ...emptyPayload("wifi"),
      ssid: `Cafe-${i}`,
      password: `pw${i * 7919}`,
    };
  return {
    ...emptyPayload("url"),
    url: `https://example.com/campaign/${i}?ref=flyer`,
  };
}
const gradient: Style = {
  ...defaultStyle,
  moduleShape: "rounded",
  fg: {
    type: "gradient",
    kind: "linear",
    from: "#1a4fd0",
    to: "#7a1ad0",
    angle: 45,
  },
};
const words = [
  "summer",
  "sales",
  "menu",
  "spring",
  "event",
  "print",
  "door",
  "table",
  "promo",
];

const folderRows: FolderRow[] = Array.from({ length: 40 }, (_, i) => ({
  id: `folder-${i}`,
  name: `Client ${(i * 17) % 40}`,
  created_at: i,
}));
const itemRows: ItemRow[] = [];
const tagRows: TagRow[] = [];
for (let i = 0; i < count; i++) {
  const payload = payloadOf(i);
  itemRows.push({
    id: `item-${i}`,
    name: `${words[i % words.length]} code ${i}`,
    folder_id: i % 3 === 0 ? null : `folder-${i % 40}`,
    kind: payload.kind,
    payload: JSON.stringify(payload),
    style: JSON.stringify(i % 10 === 0 ? gradient : defaultStyle),
    archived: i % 11 === 0 ? 1 : 0,
    created_at: 1_700_000_000_000 + i,
    updated_at: 1_700_000_000_000 + ((i * 7919) % count),
  });
  for (let t = 0; t < i % 4; t++)
    tagRows.push({ item_id: `item-${i}`, tag: words[(i + t) % 9] });
}

const ms = (value: number) => `${value.toFixed(2).padStart(9)} ms`;
console.log(
  `library, ${count} items, ${tagRows.length} tag rows, ${folderRows.length} folders`,
);

let items: LibraryItem[] = [];
console.log(
  `  itemsFromRows + folders       ${ms(timePerCall(() => void (items = itemsFromRows(itemRows, tagRows)) && folderRows.map(folderFromRow)))}`,
);
const folders = folderRows.map(folderFromRow);

console.log(
  `  allTags                       ${ms(timePerCall(() => void allTags(items)))}`,
);
console.log(
  `  parseTags (one field)         ${ms(timePerCall(() => void parseTags("Summer  Campaign, sales,, SALES, print"), 50))}`,
);

// One keystroke filters, groups and lays out the list again and picks the window to draw; the
// query grows one character at a time.
const typed = "summer code 12";
for (const query of [typed.slice(0, 1), typed.slice(0, 6), typed]) {
  const filter = { ...defaultLibraryFilter, query };
  let shown = 0;
  const perKey = timePerCall(() => {
    const groups = groupByFolder(filterItems(items, filter), folders);
    const offsets = entryOffsets(listEntries(groups), { heading: 25, row: 34 });
    visibleRange(offsets, 0, 800, 400);
    shown = groups.reduce((n, group) => n + group.items.length, 0);
  });
  console.log(
    `  keystroke, query ${JSON.stringify(query).padEnd(16)} ${ms(perKey)}  (${shown} rows)`,
  );
}
const byFolder = { ...defaultLibraryFilter, folder: "folder-7", tag: "sales" };
console.log(
  `  folder + tag filter, grouped  ${ms(timePerCall(() => void groupByFolder(filterItems(items, byFolder), folders)))}`,
);

// Thumbnails. A window of the list (800 px seen, 400 px more on either side) holds about 50
// rows; each new row encodes its item once and draws it. Drawing every item instead is what a
// list without a window would cost.
const listed = filterItems(items, defaultLibraryFilter);
const windowRows = Math.ceil((800 + 2 * 400) / 34);
let bytes = 0;
const drawWindow = (from: number) =>
  once(() => {
    for (const item of listed.slice(from, from + windowRows)) {
      const matrix = thumbMatrix(item);
      if (matrix) bytes += svgMarkup(matrix, item.style, 22).length;
    }
  });
thumbCache.clear();
const firstWindow = drawWindow(0);
console.log(
  `  thumbnails, one window cold   ${ms(firstWindow)}  (${windowRows} rows: encode + SVG, ${(bytes / windowRows / 1000).toFixed(1)} kB each)`,
);
console.log(
  `  thumbnails, same window again ${ms(timePerCall(() => void listed.slice(0, windowRows).forEach(thumbMatrix)))}  (cached matrices)`,
);
const cold = Array.from({ length: 10 }, (_, k) =>
  drawWindow(200 + k * windowRows),
);
console.log(
  `  thumbnails, later windows     ${ms(cold.reduce((x, y) => x + y) / cold.length)}  (mean of 10, cold)`,
);

thumbCache.clear();
const encodeAll = once(() => {
  for (const item of listed) thumbMatrix(item);
});
console.log(
  `  every item encoded, ${listed.length}     ${ms(encodeAll)}  (${(encodeAll / listed.length).toFixed(3)} ms each; not done by the panel)`,
);
