import type { EyeBallShape, EyeFrameShape, ModuleShape } from "../qr-model/style.ts";
import { Field } from "./Field.tsx";
import { InspectorGroup } from "./InspectorGroup.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";

const moduleShapes: readonly ModuleShape[] = ["square", "rounded", "dot", "fluid"];
const eyeFrameShapes: readonly EyeFrameShape[] = ["square", "rounded", "circle", "leaf"];
const eyeBallShapes: readonly EyeBallShape[] = ["square", "rounded", "circle"];

export function ShapeGroup({ style, patch, t }: StyleEditorProps) {
  const options = (shapes: readonly string[]) =>
    shapes.map((shape) => (
      <option key={shape} value={shape}>
        {t("shape." + shape)}
      </option>
    ));
  return (
    <InspectorGroup title={t("style.shape")}>
      <Field label={t("style.modules")}>
        <select
          value={style.moduleShape}
          onChange={(e) => patch({ moduleShape: e.currentTarget.value as ModuleShape })}
        >
          {options(moduleShapes)}
        </select>
      </Field>
      <div className="row">
        <Field label={t("style.eyeFrame")}>
          <select
            value={style.eyeFrameShape}
            onChange={(e) => patch({ eyeFrameShape: e.currentTarget.value as EyeFrameShape })}
          >
            {options(eyeFrameShapes)}
          </select>
        </Field>
        <Field label={t("style.eyeBall")}>
          <select
            value={style.eyeBallShape}
            onChange={(e) => patch({ eyeBallShape: e.currentTarget.value as EyeBallShape })}
          >
            {options(eyeBallShapes)}
          </select>
        </Field>
      </div>
    </InspectorGroup>
  );
}
