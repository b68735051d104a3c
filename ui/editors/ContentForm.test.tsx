// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { emptyPayload, payloadKinds } from "../qr-model/payload.ts";
import type { Payload, PayloadKind } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import { ContentForm } from "./ContentForm.tsx";
import { renderInLanguage, renderOwnedForm } from "../testing/renderOwnedForm.tsx";
import type { LanguageCode } from "../app/languages.ts";

afterEach(cleanup);

type FormKind = Exclude<PayloadKind, "cloud">;
const formKinds = payloadKinds.filter((kind): kind is FormKind => kind !== "cloud");

function renderForm(payload: Payload, lang: LanguageCode = "en") {
  const onChange = vi.fn<(next: Payload) => void>();
  const view = renderInLanguage(
    lang,
    <ContentForm
      payload={payload}
      onChange={onChange}
      style={defaultStyle}
      onStyleChange={() => {}}
    />,
  );
  return { ...view, onChange };
}

function describeControl(control: Element): string {
  if (control instanceof HTMLTextAreaElement) return `textarea ${control.rows}`;
  if (control instanceof HTMLSelectElement) return "select";
  const input = control as HTMLInputElement;
  const step = input.getAttribute("step");
  const placeholder = input.getAttribute("placeholder");
  return [input.type, step && `step ${step}`, placeholder && `"${placeholder}"`]
    .filter(Boolean)
    .join(" ");
}

function describeBlock(block: Element): string {
  if (block.matches("div.row")) return Array.from(block.children, describeBlock).join(" | ");
  if (block.matches("label.field")) {
    const [text, ...controls] = Array.from(block.children);
    return `${text.tagName === "SPAN" ? text.textContent : "?"}: ${controls.map(describeControl).join(", ")}`;
  }
  if (block.matches("label.check")) {
    const box = block.firstChild as Element;
    return `[${describeControl(box)}] ${block.textContent}`;
  }
  return `unexpected ${block.outerHTML}`;
}

// Top to bottom; "|" joins the two fields of a row.
const layouts: Record<LanguageCode, Record<FormKind, string[]>> = {
  en: {
    url: ['URL: text "example.com"'],
    text: ["Text: textarea 5"],
    email: ['To: email "someone@example.com"', "Subject: text", "Message: textarea 4"],
    phone: ['Phone: tel "+1 555 000 0000"'],
    sms: ['Phone: tel "+1 555 000 0000"', "Message: textarea 4"],
    wifi: [
      "Network (SSID): text",
      "Encryption: select",
      "Password: text",
      "[checkbox] Hidden network",
    ],
    vcard: [
      "First name: text | Last name: text",
      "Organization: text | Job title: text",
      "Phone: tel | Email: email",
      "Website: text",
      "Address: text",
    ],
    geo: ["Latitude: number step any | Longitude: number step any"],
    event: [
      "Title: text",
      "Starts: datetime-local | Ends: datetime-local",
      "Location: text",
      "Description: textarea 3",
    ],
  },
  es: {
    url: ['URL: text "ejemplo.es"'],
    text: ["Texto: textarea 5"],
    email: ['Destinatario: email "alguien@ejemplo.es"', "Asunto: text", "Mensaje: textarea 4"],
    phone: ['Teléfono: tel "+34 600 000 000"'],
    sms: ['Teléfono: tel "+34 600 000 000"', "Mensaje: textarea 4"],
    wifi: ["Red (SSID): text", "Cifrado: select", "Contraseña: text", "[checkbox] Red oculta"],
    vcard: [
      "Nombre: text | Apellidos: text",
      "Organización: text | Cargo: text",
      "Teléfono: tel | Email: email",
      "Sitio web: text",
      "Dirección: text",
    ],
    geo: ["Latitud: number step any | Longitud: number step any"],
    event: [
      "Título: text",
      "Inicio: datetime-local | Fin: datetime-local",
      "Lugar: text",
      "Descripción: textarea 3",
    ],
  },
};

const layoutCases = (["en", "es"] as const).flatMap((lang) =>
  formKinds.map((kind) => [lang, kind, layouts[lang][kind]] as const),
);

describe("ContentForm", () => {
  it.each(layoutCases)("lays out the %s form of kind %s", (lang, kind, expected) => {
    const { container } = renderForm(emptyPayload(kind), lang);
    expect(Array.from(container.children, describeBlock)).toEqual(expected);
  });

  it.each(formKinds)("shows a new %s payload with empty fields, 0 and WPA", (kind) => {
    const { container } = renderForm(emptyPayload(kind));
    const shown = Array.from(container.querySelectorAll("input, textarea, select"), (control) =>
      control instanceof HTMLInputElement && control.type === "checkbox"
        ? control.checked
        : (control as HTMLInputElement).value,
    );
    const expected: Record<FormKind, (string | boolean)[]> = {
      url: [""],
      text: [""],
      email: ["", "", ""],
      phone: [""],
      sms: ["", ""],
      wifi: ["", "WPA", "", false],
      vcard: ["", "", "", "", "", "", "", ""],
      geo: ["0", "0"],
      event: ["", "", "", "", ""],
    };
    expect(shown).toEqual(expected[kind]);
  });

  // Every field starts non-empty, so a lost or altered neighbour shows in the comparison.
  const filled: Record<FormKind, Payload> = {
    url: { kind: "url", url: "old.example" },
    text: { kind: "text", text: "old" },
    email: { kind: "email", to: "a@b.example", subject: "s", body: "b" },
    phone: { kind: "phone", number: "1" },
    sms: { kind: "sms", number: "1", message: "m" },
    wifi: { kind: "wifi", ssid: "net", password: "pw", encryption: "WEP", hidden: true },
    vcard: {
      kind: "vcard",
      firstName: "f",
      lastName: "l",
      org: "o",
      title: "t",
      phone: "1",
      email: "e@x.example",
      url: "u",
      address: "a",
    },
    geo: { kind: "geo", lat: 1, lng: 2 },
    event: {
      kind: "event",
      title: "t",
      start: "2025-01-01T10:00",
      end: "2025-01-01T11:00",
      location: "l",
      description: "d",
    },
  };

  const multiLine = "  Línea 1\nLínea 2\n\n  ";
  it.each([
    ["url", "URL", "url", "  example.com/a b  "],
    ["text", "Text", "text", multiLine],
    ["email", "To", "to", "someone@example.com"],
    ["email", "Subject", "subject", "  Hola & adiós  "],
    ["email", "Message", "body", multiLine],
    ["phone", "Phone", "number", " +34 (600) 000-000 "],
    ["sms", "Phone", "number", "+1 555"],
    ["sms", "Message", "message", multiLine],
    ["wifi", "Network (SSID)", "ssid", " Café;Bar "],
    ["wifi", "Password", "password", " p:a\\ss "],
    ["vcard", "First name", "firstName", " Ana "],
    ["vcard", "Last name", "lastName", "García López"],
    ["vcard", "Organization", "org", "Taller Norte, S.L."],
    ["vcard", "Job title", "title", "Jefa"],
    ["vcard", "Phone", "phone", "+34 600"],
    ["vcard", "Email", "email", "ana@example.com"],
    ["vcard", "Website", "url", " example.com "],
    ["vcard", "Address", "address", "Calle 1, 4º"],
    ["event", "Title", "title", " Reunión, sala 2 "],
    ["event", "Starts", "start", "2025-06-15T18:30"],
    ["event", "Ends", "end", "2025-06-15T19:30"],
    ["event", "Ends", "end", ""],
    ["event", "Location", "location", " Sala 2 "],
    ["event", "Description", "description", multiLine],
  ] as const)("writes %s %s into %s exactly as typed (%j)", (kind, label, field, value) => {
    const before = filled[kind];
    const snapshot = structuredClone(before);
    const { onChange } = renderForm(before);
    fireEvent.change(screen.getByLabelText(label), { target: { value } });

    expect(onChange).toHaveBeenCalledTimes(1);
    const next = onChange.mock.calls[0][0];
    expect(next).toEqual({ ...snapshot, [field]: value });
    expect(next).not.toBe(before);
    expect(before).toEqual(snapshot);
  });

  it("hands back every keystroke, surrounding spaces included", async () => {
    const { changes } = renderOwnedForm(emptyPayload("url"));
    await userEvent.type(screen.getByLabelText("URL"), " ab ");
    expect(changes.map((p) => (p.kind === "url" ? p.url : null))).toEqual([
      " ",
      " a",
      " ab",
      " ab ",
    ]);
  });

  it("keeps the line breaks typed into a text area", async () => {
    const { changes } = renderOwnedForm(emptyPayload("text"));
    await userEvent.type(screen.getByLabelText("Text"), "one{Enter}{Enter}two");
    expect(changes.at(-1)).toEqual({ kind: "text", text: "one\n\ntwo" });
  });
});
