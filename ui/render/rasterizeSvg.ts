/**
 * Draws SVG text onto a canvas of exactly `width` × `height` pixels (whole pixels) and returns
 * the canvas's PNG encoding. The failures carry fixed texts that are shown as they are.
 *
 * `canvas` lets a batch draw every image on one element: its size is set before each drawing,
 * which clears it to transparent, so each image starts as on a new canvas and the bytes are the
 * same as with a fresh one.
 */
export async function rasterizeSvg(
  svgText: string,
  width: number,
  height: number,
  canvas: HTMLCanvasElement = document.createElement("canvas"),
): Promise<Uint8Array> {
  const url = URL.createObjectURL(new Blob([svgText], { type: "image/svg+xml;charset=utf-8" }));
  try {
    const image = await loadImage(url);
    // Assigned even when unchanged: setting the size is what resets a reused canvas.
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("El canvas no está disponible");
    context.drawImage(image, 0, 0, width, height);
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!png) throw new Error("No se pudo codificar el PNG");
    return new Uint8Array(await png.arrayBuffer());
  } finally {
    URL.revokeObjectURL(url);
  }
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("No se pudo rasterizar el SVG"));
    image.src = url;
  });
}
