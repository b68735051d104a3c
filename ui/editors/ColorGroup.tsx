import type { GradientPaint } from "../qr-model/style.ts";
import { Field } from "./Field.tsx";
import { InspectorGroup } from "./InspectorGroup.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";
import { OptionalColorField } from "./OptionalColorField.tsx";
import { baseColor, switchFill } from "./stylePatches.ts";
import type { FillType } from "./stylePatches.ts";

export function ColorGroup({ style, patch, t }: StyleEditorProps) {
  const fg = style.fg;
  const base = baseColor(fg);
  return (
    <InspectorGroup title={t("style.color")}>
      <Field label={t("style.fill")}>
        <select
          value={fg.type}
          onChange={(e) => patch({ fg: switchFill(fg, e.currentTarget.value as FillType) })}
        >
          <option value="solid">{t("style.solid")}</option>
          <option value="gradient">{t("style.gradient")}</option>
        </select>
      </Field>
      {fg.type === "solid" ? (
        <Field label={t("style.moduleColor")}>
          <input
            type="color"
            value={fg.color}
            onChange={(e) => patch({ fg: { type: "solid", color: e.currentTarget.value } })}
          />
        </Field>
      ) : (
        <GradientFields gradient={fg} onChange={(next) => patch({ fg: next })} t={t} />
      )}
      <Field label={t("style.background")}>
        <input
          type="color"
          value={style.bg}
          onChange={(e) => patch({ bg: e.currentTarget.value })}
        />
      </Field>
      <OptionalColorField
        label={t("style.eyeFrameColor")}
        value={style.eyeFrameColor}
        fallback={base}
        onChange={(eyeFrameColor) => patch({ eyeFrameColor })}
        t={t}
      />
      <OptionalColorField
        label={t("style.eyeBallColor")}
        value={style.eyeBallColor}
        fallback={base}
        onChange={(eyeBallColor) => patch({ eyeBallColor })}
        t={t}
      />
    </InspectorGroup>
  );
}

interface GradientFieldsProps {
  gradient: GradientPaint;
  onChange: (gradient: GradientPaint) => void;
  t: StyleEditorProps["t"];
}

// Each control replaces one member of a copy of the gradient; the angle survives a switch to
// radial, where it is merely hidden.
function GradientFields({ gradient, onChange, t }: GradientFieldsProps) {
  const edit = (fields: Partial<GradientPaint>) => onChange({ ...gradient, ...fields });
  return (
    <>
      <div className="row">
        <Field label={t("style.from")}>
          <input
            type="color"
            value={gradient.from}
            onChange={(e) => edit({ from: e.currentTarget.value })}
          />
        </Field>
        <Field label={t("style.to")}>
          <input
            type="color"
            value={gradient.to}
            onChange={(e) => edit({ to: e.currentTarget.value })}
          />
        </Field>
      </div>
      <div className="row">
        <Field label={t("style.type")}>
          <select
            value={gradient.kind}
            onChange={(e) => edit({ kind: e.currentTarget.value as GradientPaint["kind"] })}
          >
            <option value="linear">{t("style.linear")}</option>
            <option value="radial">{t("style.radial")}</option>
          </select>
        </Field>
        {gradient.kind === "linear" && (
          <Field label={t("style.angle", { value: gradient.angle })}>
            <input
              type="range"
              min={0}
              max={360}
              step={1}
              value={gradient.angle}
              onChange={(e) => edit({ angle: Number(e.currentTarget.value) })}
            />
          </Field>
        )}
      </div>
    </>
  );
}
