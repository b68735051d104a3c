import { encodeMatrix } from "../qr-model/encodeMatrix.ts";
import type { CloudPayload } from "../qr-model/payload.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import type { Style } from "../qr-model/style.ts";
import { svgMarkup } from "../render/svgMarkup.ts";
import type { CloudCode, CloudDesign } from "./cloudClient.ts";

/** The cloud payload of a code as the service stores it. */
export function payloadFromCode(code: CloudCode): CloudPayload {
  return {
    kind: "cloud",
    uuid: code.uuid,
    url: code.public_url,
    title: code.title ?? "",
    target: code.qr_url ?? "",
    visits: code.visits,
    revision: code.revision,
  };
}

/**
 * The design pushed to the service: the style and the symbol of the payload's short link drawn
 * with it, without a pixel size. Throws the encoder's capacity error when the link does not fit.
 */
export function cloudDesign(payload: CloudPayload, style: Style): CloudDesign {
  return { style, svg: svgMarkup(encodeMatrix(payloadToText(payload), style.ecc), style) };
}
