import { execFile } from "node:child_process";
import { mkdtemp, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { crc32, deflateSync } from "node:zlib";

const run = promisify(execFile);

let workDir: Promise<string> | null = null;
let fileCount = 0;

async function tempFile(name: string, bytes: Uint8Array): Promise<string> {
  workDir ??= mkdtemp(join(tmpdir(), "vey-decode-"));
  const path = join(await workDir, `${fileCount++}-${name}`);
  await writeFile(path, bytes);
  return path;
}

/** The exact bytes that a real decoder reads from the only QR symbol of a PNG image. */
export async function decodePng(png: Uint8Array): Promise<Buffer> {
  const path = await tempFile("code.png", png);
  // In binary mode the output is the symbol's bytes alone, without a line feed after them; an
  // image without a readable symbol makes zbarimg exit with an error.
  const { stdout } = await run("zbarimg", ["--quiet", "--raw", "-Sbinary", path], {
    encoding: "buffer",
  });
  return stdout;
}

/** Draws an SVG file on white, as a viewer would, and decodes it. */
export async function decodeSvg(svg: Uint8Array, width = 1024): Promise<Buffer> {
  const path = await tempFile("code.svg", svg);
  const { stdout } = await run("rsvg-convert", ["-b", "white", "-w", String(width), path], {
    encoding: "buffer",
    maxBuffer: 64 * 1024 * 1024,
  });
  return decodePng(stdout);
}

/** Width and height from a PNG's header chunk. */
export function pngSize(png: Uint8Array): { width: number; height: number } {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((byte, i) => png[i] === byte)) throw new Error("not a PNG");
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

/** A small opaque PNG: a square of `size` pixels in one colour, for use as a picked logo. */
export function squarePng(size: number, [r, g, b]: [number, number, number]): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const frame = Buffer.alloc(8 + data.length + 4);
    frame.writeUInt32BE(data.length, 0);
    body.copy(frame, 4);
    frame.writeUInt32BE(crc32(body), 8 + data.length);
    return frame;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(size).fill([r, g, b]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array(size).fill(row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", pixels),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
