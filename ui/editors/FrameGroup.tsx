import { Field } from "./Field.tsx";
import { InspectorGroup } from "./InspectorGroup.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";
import { newFrameBand } from "./stylePatches.ts";

export function FrameGroup({ style, patch, t }: StyleEditorProps) {
  const frame = style.frame;
  return (
    <InspectorGroup title={t("style.frame")}>
      <label className="check">
        <input
          type="checkbox"
          checked={frame !== null}
          onChange={(e) =>
            patch({
              frame: e.currentTarget.checked
                ? newFrameBand(t("style.frameDefaultText") ?? "")
                : null,
            })
          }
        />
        {t("style.addBand")}
      </label>
      {frame && (
        <>
          <Field label={t("style.frameText")}>
            <input
              type="text"
              value={frame.text}
              onChange={(e) => patch({ frame: { ...frame, text: e.currentTarget.value } })}
            />
          </Field>
          <div className="row">
            <Field label={t("style.textColor")}>
              <input
                type="color"
                value={frame.textColor}
                onChange={(e) => patch({ frame: { ...frame, textColor: e.currentTarget.value } })}
              />
            </Field>
            <Field label={t("style.bandBackground")}>
              <input
                type="color"
                value={frame.bgColor}
                onChange={(e) => patch({ frame: { ...frame, bgColor: e.currentTarget.value } })}
              />
            </Field>
          </div>
        </>
      )}
    </InspectorGroup>
  );
}
