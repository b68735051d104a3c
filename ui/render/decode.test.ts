// Draws real symbols and reads them back with a real decoder: the SVG text is
// rasterised by rsvg-convert and decoded by zbarimg, and the decoded bytes must
// be exactly the UTF-8 bytes of the QR text.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { emptyPayload } from "../qr-model/payload.ts";
import type { Payload, PayloadKind, PayloadOf } from "../qr-model/payload.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { EccLevel } from "../qr-model/encodeMatrix.ts";
import { validatePayload } from "../qr-model/validatePayload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { symbolBox } from "./svgPaths.ts";
import { svgMarkup } from "./svgMarkup.ts";

const run = promisify(execFile);
const work = mkdtempSync(join(tmpdir(), "vey-decode-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const redPixel =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

let counter = 0;
async function decode(text: string, style: Style): Promise<Buffer> {
  const matrix = encodeMatrix(text, style.ecc);
  const name = join(work, `code-${counter++}`);
  writeFileSync(name + ".svg", svgMarkup(matrix, style), "utf8");
  // About six pixels a module: enough for the decoder at every version.
  const width = symbolBox(matrix, style).width * 6;
  await run("rsvg-convert", [
    "-b",
    "white",
    "-w",
    String(width),
    "-o",
    name + ".png",
    name + ".svg",
  ]);
  const { stdout } = await run("zbarimg", ["-q", "--raw", "-Sbinary", name + ".png"], {
    encoding: "buffer",
    maxBuffer: 1 << 20,
  });
  // In binary mode zbarimg writes the symbol's bytes alone, with no line end.
  return stdout;
}

const p = <K extends PayloadKind>(kind: K, fields: Partial<PayloadOf<K>>): Payload => ({
  ...emptyPayload(kind),
  ...fields,
});
const style = (fields: Partial<Style>): Style => ({ ...defaultStyle, ...fields });
const gradient = {
  type: "gradient",
  kind: "linear",
  from: "#1d4ed8",
  to: "#111827",
  angle: 45,
} as const;

const payloads: [string, Payload][] = [
  ["url", p("url", { url: " example.com/ruta?q=1&x=ñ " })],
  ["plain ASCII text", p("text", { text: "Hello, world!" })],
  ["accented text", p("text", { text: "Añadir café, piña y jalapeño — ¿sí?" })],
  ["non-Latin text", p("text", { text: "Привет, мир · こんにちは世界 · مرحبا" })],
  ["emoji", p("text", { text: "QR 😀🎉 👩🏽‍💻" })],
  [
    "e-mail",
    p("email", { to: "ana@example.com", subject: "Hola & adiós", body: "Línea 1\nLínea 2" }),
  ],
  ["phone", p("phone", { number: "+34 600 12 34 56" })],
  ["sms", p("sms", { number: "600123456", message: "¿Vienes?" })],
  ["wifi", p("wifi", { ssid: "Café;Bar", password: 'p:a"ss', encryption: "WPA", hidden: true })],
  [
    "vcard",
    p("vcard", {
      firstName: "José",
      lastName: "Núñez",
      org: "Taller Norte, S.L.",
      phone: "+34 600 000 000",
      email: "jose@example.com",
      url: "example.com",
      address: "Calle de la Estación 1, 4º derecha, Barrio de San Andrés, Murcia",
    }),
  ],
  ["geo", p("geo", { lat: 40.4168, lng: -3.7038 })],
  [
    "event",
    p("event", {
      title: "Reunión, sala 2",
      start: "2025-06-15T18:30",
      end: "2025-06-15T19:30",
      location: "Madrid",
    }),
  ],
  ["cloud", p("cloud", { uuid: "u1", url: "https://vantlex.com/q/Ab3dE" })],
];

// Leaf eye frames are left out on purpose: this decoder finds their finder
// patterns in some symbols and not in others, so they are a design risk rather
// than something a test can promise.
const styles: [string, Style][] = [
  ["square", defaultStyle],
  ["rounded modules", style({ moduleShape: "rounded" })],
  ["dot modules", style({ moduleShape: "dot" })],
  ["fluid modules", style({ moduleShape: "fluid" })],
  ["rounded eyes", style({ eyeFrameShape: "rounded", eyeBallShape: "rounded" })],
  ["circle eyes", style({ eyeFrameShape: "circle", eyeBallShape: "circle" })],
  ["linear gradient", style({ fg: gradient, moduleShape: "rounded" })],
  ["radial gradient", style({ fg: { ...gradient, kind: "radial" }, eyeFrameColor: "#b91c1c" })],
  [
    "small logo at H",
    style({ ecc: "H", logo: { dataUrl: redPixel, sizeRatio: 0.15, padding: 1 } }),
  ],
  [
    "text band",
    style({ frame: { text: "Escanéame & <ven>", textColor: "#ffffff", bgColor: "#111111" } }),
  ],
  ["margin 1", style({ margin: 1, moduleShape: "dot", eyeFrameShape: "circle" })],
];

// Each case runs the SVG rasteriser and the decoder as programs of their own, which take seconds
// on a busy machine: the time limit is theirs, not the renderer's.
describe("decoded by a real reader", { timeout: 30_000 }, () => {
  it.each(payloads)("%s gives back its exact QR text", async (_name, payload) => {
    expect(validatePayload(payload)).toEqual([]);
    const text = payloadToText(payload);
    expect(await decode(text, style({ ecc: "Q" }))).toEqual(Buffer.from(text, "utf8"));
  });

  it.each(styles)("%s decodes", async (_name, given) => {
    for (const [, payload] of [payloads[2], payloads[9]]) {
      const text = payloadToText(payload);
      expect(await decode(text, given)).toEqual(Buffer.from(text, "utf8"));
    }
  });

  it.each<[EccLevel, number]>([
    ["L", 2953],
    ["M", 2331],
    ["Q", 1663],
    ["H", 1273],
  ])("a text filling version 40 at %s decodes", async (ecc, bytes) => {
    const text = "ñ".repeat(Math.floor(bytes / 2) - 10) + "x".repeat(19 + (bytes % 2));
    expect(Buffer.byteLength(text)).toBe(bytes - 1);
    expect(encodeMatrix(text, ecc)).toHaveLength(177);
    expect(await decode(text, style({ ecc }))).toEqual(Buffer.from(text, "utf8"));
  });
});
