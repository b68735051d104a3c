import type { LanguageContextValue } from "../app/LanguageProvider.tsx";
import type { Color } from "../qr-model/style.ts";
import { optionalColor } from "./stylePatches.ts";

export interface OptionalColorFieldProps {
  /** The translated label; an unknown key gives no text. */
  label: string | undefined;
  value: Color | null;
  /** Shown while the value is null, and taken when the box is ticked. */
  fallback: Color;
  onChange: (value: Color | null) => void;
  t: LanguageContextValue["t"];
}

/** A colour that may be left unset: while unset, the part it colours takes the body's paint. */
export function OptionalColorField({
  label,
  value,
  fallback,
  onChange,
  t,
}: OptionalColorFieldProps) {
  const set = value !== null;
  return (
    <div className="field">
      <span>{label}</span>
      <div className="inline">
        <input
          type="checkbox"
          aria-label={label}
          checked={set}
          onChange={(e) => onChange(optionalColor(e.currentTarget.checked, fallback))}
        />
        <input
          type="color"
          aria-label={label}
          value={value ?? fallback}
          disabled={!set}
          onChange={(e) => onChange(e.currentTarget.value)}
        />
        <small>{set ? value : t("style.inherits")}</small>
      </div>
    </div>
  );
}
