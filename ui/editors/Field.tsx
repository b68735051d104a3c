import type { ReactNode } from "react";

export interface FieldProps {
  /** The label text; a missing message shows no text. */
  label: string | undefined;
  /** One control, or a few elements. */
  children: ReactNode;
}

/** A labelled control block: the label element wraps its control, so a click on the text focuses it. */
export function Field({ label, children }: FieldProps) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}
