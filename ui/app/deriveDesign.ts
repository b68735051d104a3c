import { designWarnings } from "../qr-model/designWarnings.ts";
import type { DesignWarning } from "../qr-model/designWarnings.ts";
import { encodeMatrix, QrCapacityError, weakerEcc } from "../qr-model/encodeMatrix.ts";
import type { EccLevel, ModuleMatrix } from "../qr-model/encodeMatrix.ts";
import type { Payload } from "../qr-model/payload.ts";
import { payloadToText } from "../qr-model/payloadText.ts";
import type { Style } from "../qr-model/style.ts";
import { validatePayload } from "../qr-model/validatePayload.ts";
import type { ValidationId } from "../qr-model/validatePayload.ts";

/** A message lookup: the text of the key in the current language, or nothing. */
export type Translate = (
  key: string,
  params?: Record<string, string | number>,
) => string | undefined;

export interface Encoding {
  readonly matrix: ModuleMatrix | null;
  readonly capacity: QrCapacityError | null;
}

/** What the window can show for a payload and a style. */
export interface DesignDerivation extends Encoding {
  readonly validation: readonly ValidationId[];
  readonly warnings: readonly DesignWarning[];
  /** Translated texts that prevent drawing; empty exactly when a matrix exists. */
  readonly blockers: readonly string[];
}

const nothing: Encoding = Object.freeze({ matrix: null, capacity: null });

/** Encodes the payload's text unless it is blocked; a text too long for a symbol is a result, not a failure. */
export function encodePayload(payload: Payload, ecc: EccLevel, blocked: boolean): Encoding {
  if (blocked) return nothing;
  try {
    return { matrix: encodeMatrix(payloadToText(payload), ecc), capacity: null };
  } catch (error) {
    if (error instanceof QrCapacityError) return { matrix: null, capacity: error };
    throw error;
  }
}

export type EncodingCache = (payload: Payload, ecc: EccLevel, blocked: boolean) => Encoding;

/**
 * Remembers the last encoding and gives it back while the payload record, the level and the
 * blocked state are unchanged. Encoding is the one costly step of a redraw; colours, shapes,
 * margin, logo and band never change the modules.
 */
export function createEncodingCache(encode: EncodingCache = encodePayload): EncodingCache {
  let last: { payload: Payload; ecc: EccLevel; blocked: boolean; result: Encoding } | null = null;
  return (payload, ecc, blocked) => {
    if (last && last.payload === payload && last.ecc === ecc && last.blocked === blocked) {
      return last.result;
    }
    const result = encode(payload, ecc, blocked);
    last = { payload, ecc, blocked, result };
    return result;
  };
}

/** One text per validation id, or the single capacity message with its hint. */
export function blockerTexts(
  validation: readonly ValidationId[],
  capacity: QrCapacityError | null,
  t: Translate,
): string[] {
  const texts = validation.map((id) => t(`error.${id}`) ?? "");
  if (capacity) {
    const next = weakerEcc(capacity.ecc);
    const hint = next ? t("error.capacityHint", { next }) : t("error.capacityHintMin");
    const message = t("error.capacity", { length: capacity.dataLength, ecc: capacity.ecc });
    texts.push(`${message ?? ""} ${hint ?? ""}`);
  }
  return texts;
}

export function deriveDesign(
  payload: Payload,
  style: Style,
  t: Translate,
  encode: EncodingCache,
): DesignDerivation {
  const validation = validatePayload(payload);
  const { matrix, capacity } = encode(payload, style.ecc, validation.length > 0);
  return {
    validation,
    matrix,
    capacity,
    warnings: matrix ? designWarnings(style, matrix.length) : [],
    blockers: blockerTexts(validation, capacity, t),
  };
}
