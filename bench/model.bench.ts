// Time per call of the whole path from a payload to SVG text (validate, QR
// text, encode, draw) for three sizes of content and every module shape, with
// the encoder package's own SVG output on the same texts as the peer.
import { createRequire } from "node:module";
import { join } from "node:path";
import { emptyPayload } from "../ui/qr-model/payload.ts";
import type { Payload } from "../ui/qr-model/payload.ts";
import { payloadToText } from "../ui/qr-model/payloadText.ts";
import { validatePayload } from "../ui/qr-model/validatePayload.ts";
import { encodeMatrix } from "../ui/qr-model/encodeMatrix.ts";
import type { EccLevel } from "../ui/qr-model/encodeMatrix.ts";
import { defaultStyle } from "../ui/qr-model/style.ts";
import type { ModuleShape } from "../ui/qr-model/style.ts";
import { bodyPath } from "../ui/render/svgPaths.ts";
import { svgMarkup } from "../ui/render/svgMarkup.ts";

const uiRequire = createRequire(join(process.cwd(), "package.json"));
const qrcode = uiRequire("qrcode") as {
  toString(text: string, options: object, done: (error: unknown, svg: string) => void): void;
};

function timePerCall(run: () => void, minMs = 400): number {
  for (let i = 0; i < 3; i++) run();
  let calls = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < minMs || calls < 5) {
    run();
    calls++;
    elapsed = performance.now() - start;
  }
  return elapsed / calls;
}

const cases: [string, Payload, EccLevel][] = [
  ["(a) 30-char URL", { ...emptyPayload("url"), url: "https://example.com/path/abcde" }, "M"],
  ["(b) 1,000-byte text", { ...emptyPayload("text"), text: "Lorem ipsum dolor sit amet. ".repeat(36).slice(0, 1000) }, "M"],
  ["(c) 2,900-byte text, L", { ...emptyPayload("text"), text: "abcdefghij".repeat(290) }, "L"],
];
const shapes: ModuleShape[] = ["square", "rounded", "dot", "fluid"];

const fmt = (ms: number) => ms.toFixed(3).padStart(9);
console.log("payload → SVG text, ms per call (validate + payloadToText + encodeMatrix + svgMarkup)");
console.log("case".padEnd(26) + shapes.map((s) => s.padStart(10)).join("") + "   qrcode svg   ratio(square)");
for (const [name, payload, ecc] of cases) {
  const style = { ...defaultStyle, ecc };
  const row = shapes.map((moduleShape) =>
    timePerCall(() => {
      validatePayload(payload);
      svgMarkup(encodeMatrix(payloadToText(payload), ecc), { ...style, moduleShape });
    }),
  );
  const text = payloadToText(payload);
  const peer = timePerCall(() =>
    qrcode.toString(text, { type: "svg", errorCorrectionLevel: ecc }, (error) => {
      if (error) throw error;
    }),
  );
  console.log(name.padEnd(26) + row.map((ms) => fmt(ms) + " ").join("") + fmt(peer) + "      " + (row[0] / peer).toFixed(2));
}

// The body path must grow linearly with the module count.
console.log("\nbodyPath (fluid), µs per module");
for (const ecc of ["H", "L"] as EccLevel[]) {
  for (const length of [20, 200, 1200]) {
    const matrix = encodeMatrix("x".repeat(length), ecc);
    const perCall = timePerCall(() => bodyPath(matrix, { ...defaultStyle, moduleShape: "fluid" }), 200);
    const modules = matrix.length * matrix.length;
    console.log(`  n=${String(matrix.length).padStart(3)}  ${((perCall * 1000) / modules).toFixed(3)} µs/module`);
  }
}
