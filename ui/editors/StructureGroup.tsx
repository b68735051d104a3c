import type { EccLevel } from "../qr-model/encodeMatrix.ts";
import { Field } from "./Field.tsx";
import { InspectorGroup } from "./InspectorGroup.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";

// The restoring power of each level, the same in every language.
const eccOptions: readonly { level: EccLevel; label: string }[] = [
  { level: "L", label: "L — 7%" },
  { level: "M", label: "M — 15%" },
  { level: "Q", label: "Q — 25%" },
  { level: "H", label: "H — 30%" },
];

export function StructureGroup({ style, patch, t }: StyleEditorProps) {
  return (
    <InspectorGroup title={t("style.structure")}>
      <div className="row">
        <Field label={t("style.margin", { value: style.margin })}>
          <input
            type="range"
            min={0}
            max={12}
            step={1}
            value={style.margin}
            onChange={(e) => patch({ margin: Number(e.currentTarget.value) })}
          />
        </Field>
        <Field label={t("style.ecc")}>
          <select
            value={style.ecc}
            onChange={(e) => patch({ ecc: e.currentTarget.value as EccLevel })}
          >
            {eccOptions.map(({ level, label }) => (
              <option key={level} value={level}>
                {label}
              </option>
            ))}
          </select>
        </Field>
      </div>
    </InspectorGroup>
  );
}
