import { useLanguage } from "../app/LanguageProvider.tsx";
import type { Style } from "../qr-model/style.ts";
import { ColorGroup } from "./ColorGroup.tsx";
import { FrameGroup } from "./FrameGroup.tsx";
import { LogoGroup } from "./LogoGroup.tsx";
import { ShapeGroup } from "./ShapeGroup.tsx";
import { StructureGroup } from "./StructureGroup.tsx";
import { patchStyle } from "./stylePatches.ts";
import type { PatchStyle } from "./stylePatches.ts";

export interface DesignInspectorProps {
  style: Style;
  onChange: (style: Style) => void;
}

/** The Design tab: every control hands `onChange` a whole new style. */
export function DesignInspector({ style, onChange }: DesignInspectorProps) {
  const { t } = useLanguage();
  const patch: PatchStyle = (fields) => onChange(patchStyle(style, fields));
  const parts = { style, patch, t };
  return (
    <>
      <ShapeGroup {...parts} />
      <ColorGroup {...parts} />
      <StructureGroup {...parts} />
      <LogoGroup {...parts} />
      <FrameGroup {...parts} />
    </>
  );
}
