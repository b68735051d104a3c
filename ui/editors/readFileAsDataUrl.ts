/** The only message of a failed logo read; the inspector never shows it. */
export const logoReadErrorMessage = "No se pudo leer la imagen";

/** Reads a picked file into a data: URL (media type and base64 contents). */
export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    const fail = () => reject(new Error(logoReadErrorMessage));
    reader.onload = () => {
      if (typeof reader.result === "string") resolve(reader.result);
      else fail();
    };
    reader.onerror = fail;
    reader.onabort = fail;
    try {
      reader.readAsDataURL(file);
    } catch {
      fail();
    }
  });
}
