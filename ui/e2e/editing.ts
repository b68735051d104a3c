import type { Locator, Page } from "playwright-core";

/**
 * One edit of a control, as a user makes it. A control is found by its label; `css` finds one
 * that shares its label with another (the two inputs of an optional colour).
 */
export type Edit = ({ label: string } | { css: string }) &
  (
    | { fill: string }
    | { select: string }
    | { check: boolean }
    | { slide: number }
    | { file: { name: string; mimeType: string; buffer: Buffer } }
  );

const exactly = (text: string) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);

// A labelled block is a label element whose first span holds the label text, followed by its
// control; a select's accessible name also carries its chosen option, so names do not help.
function control(page: Page, edit: Edit): Locator {
  if ("css" in edit) return page.locator(edit.css);
  if ("check" in edit) return page.getByRole("checkbox", { name: edit.label, exact: true });
  const label = page.locator(":scope > span", { hasText: exactly(edit.label) });
  return page.locator("label.field", { has: label }).locator("input, select, textarea");
}

export async function applyEdits(page: Page, edits: readonly Edit[]): Promise<void> {
  for (const edit of edits) {
    const target = control(page, edit);
    if ("fill" in edit) await target.fill(edit.fill);
    else if ("select" in edit) await target.selectOption(edit.select);
    else if ("check" in edit) await target.setChecked(edit.check);
    else if ("file" in edit) await target.setInputFiles(edit.file);
    else await slide(target, edit.slide);
  }
}

// A range input cannot be typed into; this moves it as dragging would, through the value
// setter that React watches and an input event.
async function slide(range: Locator, value: number): Promise<void> {
  await range.evaluate((input, to) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    setter?.call(input, String(to));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, value);
}

export async function chooseKind(page: Page, label: string): Promise<void> {
  await page.locator(".source-row", { hasText: new RegExp(`^${label}$`) }).click();
}

export async function showTab(page: Page, name: "Content" | "Design"): Promise<void> {
  await page.getByRole("tab", { name }).click();
}

/** A design: the kind, its content, the style edits on the Design tab, and the QR text. */
export interface Design {
  name: string;
  kind: string;
  content: readonly Edit[];
  style: readonly Edit[];
  text: string;
}

/** Makes the design in the window, starting from the kind's empty form. */
export async function makeDesign(page: Page, design: Design): Promise<void> {
  await showTab(page, "Content");
  await chooseKind(page, design.kind);
  await applyEdits(page, design.content);
  await showTab(page, "Design");
  await applyEdits(page, design.style);
  await page.locator(".artboard svg").waitFor();
}

/** One filled-in form per kind that can be drawn, with the exact text its symbol stores. */
export const filledForms: readonly Design[] = [
  {
    name: "url",
    kind: "URL",
    content: [{ label: "URL", fill: "  example.com/path?q=1 " }],
    style: [],
    text: "https://example.com/path?q=1",
  },
  {
    name: "text",
    kind: "Text",
    content: [{ label: "Text", fill: " Ñandú, 20 € \nsecond line" }],
    style: [],
    text: " Ñandú, 20 € \nsecond line",
  },
  {
    name: "email",
    kind: "Email",
    content: [
      { label: "To", fill: " someone@example.com " },
      { label: "Subject", fill: "Hola & adiós" },
      { label: "Message", fill: "Línea 1\nLínea 2" },
    ],
    style: [],
    text: "mailto:someone@example.com?subject=Hola%20%26%20adi%C3%B3s&body=L%C3%ADnea%201%0AL%C3%ADnea%202",
  },
  {
    name: "phone",
    kind: "Phone",
    content: [{ label: "Phone", fill: "+1 (555) 010-9999" }],
    style: [],
    text: "tel:+15550109999",
  },
  {
    name: "sms",
    kind: "SMS",
    content: [
      { label: "Phone", fill: "+34 600 000 000" },
      { label: "Message", fill: "See you at 8" },
    ],
    style: [],
    text: "SMSTO:+34600000000:See you at 8",
  },
  {
    name: "wifi",
    kind: "Wi-Fi",
    content: [
      { label: "Network (SSID)", fill: "Café;Bar" },
      { label: "Password", fill: "pa:ss" },
      { label: "Hidden network", check: true },
    ],
    style: [],
    text: "WIFI:T:WPA;S:Café\\;Bar;P:pa\\:ss;H:true;;",
  },
  {
    name: "vcard",
    kind: "Contact",
    content: [
      { label: "First name", fill: "Ana" },
      { label: "Last name", fill: "García" },
      { label: "Organization", fill: "Taller Norte, S.L." },
      { label: "Phone", fill: "+34 600 111 222" },
    ],
    style: [],
    text: [
      "BEGIN:VCARD",
      "VERSION:3.0",
      "N:García;Ana;;;",
      "FN:Ana García",
      "ORG:Taller Norte\\, S.L.",
      "TEL;TYPE=CELL:+34600111222",
      "END:VCARD",
    ].join("\r\n"),
  },
  {
    name: "geo",
    kind: "Location",
    content: [
      { label: "Latitude", fill: "40.4168" },
      { label: "Longitude", fill: "-3.7038" },
    ],
    style: [],
    text: "geo:40.4168,-3.7038",
  },
  {
    name: "event",
    kind: "Event",
    content: [
      { label: "Title", fill: "Reunión, sala 2" },
      { label: "Starts", fill: "2025-06-15T18:30" },
      { label: "Ends", fill: "2025-06-15T19:30" },
    ],
    style: [],
    // The browser runs in UTC, so local times are UTC times.
    text: [
      "BEGIN:VEVENT",
      "SUMMARY:Reunión\\, sala 2",
      "DTSTART:20250615T183000Z",
      "DTEND:20250615T193000Z",
      "END:VEVENT",
    ].join("\r\n"),
  },
];
