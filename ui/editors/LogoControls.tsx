import { useLayoutEffect, useRef, useState } from "react";
import type { ChangeEvent } from "react";
import { Field } from "./Field.tsx";
import type { StyleEditorProps } from "./InspectorGroup.tsx";
import { readFileAsDataUrl } from "./readFileAsDataUrl.ts";
import { logoFromDataUrl } from "./stylePatches.ts";

export function LogoControls({ style, patch, t }: StyleEditorProps) {
  // A read finishes after later renders: it must patch the style of that moment, not the one
  // of the render that started it, or edits made meanwhile would be undone.
  const latest = useRef({ style, patch });
  useLayoutEffect(() => {
    latest.current = { style, patch };
  });
  // Only the most recent pick may set the logo, whichever read ends last.
  const pickCount = useRef(0);
  const fileInput = useRef<HTMLInputElement>(null);
  // The last picked file's name with the image it gave: the name is shown only while that image
  // is the logo, not after it was removed or replaced by a design opened from the library.
  const [picked, setPicked] = useState<{ name: string; dataUrl: string } | null>(null);

  const onPick = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    if (!file) return;
    const pick = ++pickCount.current;
    // Cleared so that picking the same file again (after removing it) is seen as a change.
    input.value = "";
    readFileAsDataUrl(file).then(
      (dataUrl) => {
        if (pick !== pickCount.current) return;
        const current = latest.current;
        setPicked({ name: file.name, dataUrl });
        current.patch({ logo: logoFromDataUrl(dataUrl, current.style.logo) });
      },
      () => {
        // An unreadable file leaves the design as it was; there is nothing to show for it.
      },
    );
  };

  const logo = style.logo;
  const sizePercent = logo ? Math.round(logo.sizeRatio * 100) : 0;
  const status = !logo
    ? t("style.noImage")
    : picked?.dataUrl === logo.dataUrl
      ? picked.name
      : t("style.imageInUse");
  return (
    <>
      <Field label={t("style.image")}>
        {/* The engine labels its own file input in the system's language, so the input only opens
            the chooser and takes the file, while our button and status show what the user reads. */}
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          className="visually-hidden"
          tabIndex={-1}
          onChange={onPick}
        />
        <button
          type="button"
          className="btn file-button"
          onClick={() => fileInput.current?.click()}
        >
          {t("style.chooseImage")}
        </button>
        <output className="file-status" title={status}>
          {status}
        </output>
      </Field>
      {logo && (
        <>
          <div className="row">
            <Field label={t("style.logoSize", { value: sizePercent })}>
              <input
                type="range"
                min={5}
                max={40}
                step={1}
                value={sizePercent}
                onChange={(e) =>
                  patch({ logo: { ...logo, sizeRatio: Number(e.currentTarget.value) / 100 } })
                }
              />
            </Field>
            <Field label={t("style.logoPadding", { value: logo.padding })}>
              <input
                type="range"
                min={0}
                max={4}
                step={0.5}
                value={logo.padding}
                onChange={(e) =>
                  patch({ logo: { ...logo, padding: Number(e.currentTarget.value) } })
                }
              />
            </Field>
          </div>
          <button type="button" className="ghost" onClick={() => patch({ logo: null })}>
            {t("style.removeLogo")}
          </button>
        </>
      )}
    </>
  );
}
