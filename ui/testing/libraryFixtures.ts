import { emptyPayload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { ItemRow, LibraryItem, TagRow } from "../library/libraryRecords.ts";

// Small records for tests: one call per item, only the fields that matter spelled out.

let serial = 0;

export function makeItem(fields: Partial<LibraryItem> = {}): LibraryItem {
  serial++;
  const id = fields.id ?? `00000000-0000-4000-8000-${String(serial).padStart(12, "0")}`;
  return {
    id,
    name: `Item ${serial}`,
    folderId: null,
    kind: "url",
    payload: { ...emptyPayload("url"), url: `https://example.com/${serial}` },
    style: defaultStyle,
    archived: false,
    tags: [],
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
    ...fields,
  };
}

/** The rows that hold an item, as the SQL service answers them. */
export function rowsOf(item: LibraryItem): { row: ItemRow; tags: TagRow[] } {
  return {
    row: {
      id: item.id,
      name: item.name,
      folder_id: item.folderId,
      kind: item.kind,
      payload: JSON.stringify(item.payload),
      style: JSON.stringify(item.style),
      archived: item.archived ? 1 : 0,
      created_at: item.createdAt,
      updated_at: item.updatedAt,
    },
    tags: item.tags.map((tag) => ({ item_id: item.id, tag })),
  };
}

/** The seed of a fake database holding the items. */
export function seedOf(items: LibraryItem[]): { items: ItemRow[]; tags: TagRow[] } {
  const rows = items.map(rowsOf);
  return { items: rows.map((r) => r.row), tags: rows.flatMap((r) => r.tags) };
}
