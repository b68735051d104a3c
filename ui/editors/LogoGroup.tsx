import { InspectorGroup } from "./InspectorGroup.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";
import { LogoControls } from "./LogoControls.tsx";

export function LogoGroup(props: StyleEditorProps) {
  return (
    <InspectorGroup title={props.t("style.logo")}>
      <LogoControls {...props} />
    </InspectorGroup>
  );
}
