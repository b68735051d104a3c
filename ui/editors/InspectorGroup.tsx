import type { ReactNode } from "react";
import type { LanguageContextValue } from "../app/LanguageProvider.tsx";
import type { Style } from "../qr-model/style.ts";
import type { PatchStyle } from "./stylePatches.ts";

/** What every part of the design inspector receives from it. */
export interface StyleEditorProps {
  style: Style;
  patch: PatchStyle;
  t: LanguageContextValue["t"];
}

/** One headed section of the inspector. */
export function InspectorGroup({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="group">
      <h3 className="group-title">{title}</h3>
      {children}
    </section>
  );
}
