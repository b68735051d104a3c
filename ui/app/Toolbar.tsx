import { useEffect, useState } from "react";
import type { RefObject } from "react";
import { exportPng, exportSvg } from "../render/exportFile.ts";
import { updateAvailable, useUpdater } from "../updates/updaterStore.ts";
import { exportStatus } from "./exportStatus.ts";
import { gearIcon, infoIcon, libraryIcon } from "./icons.tsx";
import { useLanguage } from "./LanguageProvider.tsx";

/** The PNG widths the toolbar offers, in pixels. */
export const pngSizes = [512, 1024, 2048, 4096] as const;

/** How long a toolbar status stays before it clears, in milliseconds. */
export const statusDuration = 2600;

export interface ToolbarProps {
  /** The label of the current kind. */
  title: string;
  svgRef: RefObject<SVGSVGElement | null>;
  /** A matrix exists, so there is something to export. */
  enabled: boolean;
  /** Base name of an export, without extension. */
  fileName: string;
  libraryOpen: boolean;
  onToggleLibrary: () => void;
  onOpenSettings: () => void;
  onOpenAbout: () => void;
  onOpenUpdate: () => void;
  onOpenBulk: () => void;
}

export function Toolbar(props: ToolbarProps) {
  const { title, svgRef, enabled, fileName, libraryOpen } = props;
  const { t } = useLanguage();
  const updater = useUpdater();
  const [pngWidth, setPngWidth] = useState<number>(1024);
  const [status, setStatus] = useState<string | null>(null);

  // Each new text restarts the clock; setting the text already shown is no change, so the
  // running timer is kept.
  useEffect(() => {
    if (status === null) return;
    const timer = setTimeout(() => setStatus(null), statusDuration);
    return () => clearTimeout(timer);
  }, [status]);

  const save = (format: "svg" | "png") => {
    const svg = svgRef.current;
    if (!svg) return;
    const saved = t(format === "svg" ? "toolbar.savedSvg" : "toolbar.savedPng") ?? "";
    const failed = t("toolbar.saveError") ?? "";
    const run =
      format === "svg" ? () => exportSvg(svg, fileName) : () => exportPng(svg, pngWidth, fileName);
    void exportStatus(run, saved, failed).then((text) => {
      if (text !== null) setStatus(text);
    });
  };

  return (
    // data-drag-region: the host moves the window on a press that lands here outside a control.
    <header className="toolbar" data-drag-region="">
      <div className="toolbar-title">
        <strong>Vey</strong>
        <span className="sep">›</span>
        <span>{title}</span>
      </div>
      {status !== null && <span className="toolbar-status">{status}</span>}
      <div className="toolbar-actions">
        {updateAvailable(updater) && (
          <button type="button" className="btn update-btn" onClick={props.onOpenUpdate}>
            {t("update.button", { version: updater.pending?.version ?? "" })}
          </button>
        )}
        <button
          type="button"
          className={libraryOpen ? "icon-btn on" : "icon-btn"}
          aria-pressed={libraryOpen}
          title={t("library.toggle")}
          aria-label={t("library.toggle")}
          onClick={props.onToggleLibrary}
        >
          {libraryIcon}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={t("toolbar.settings")}
          aria-label={t("toolbar.settings")}
          onClick={props.onOpenSettings}
        >
          {gearIcon}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={t("toolbar.about")}
          aria-label={t("toolbar.about")}
          onClick={props.onOpenAbout}
        >
          {infoIcon}
        </button>
        <span className="toolbar-divider" />
        <button type="button" className="btn" title={t("bulk.title")} onClick={props.onOpenBulk}>
          {t("bulk.toolbar")}
        </button>
        <button type="button" className="btn" disabled={!enabled} onClick={() => save("svg")}>
          SVG
        </button>
        <div className="split-button">
          <button
            type="button"
            className="btn primary"
            disabled={!enabled}
            onClick={() => save("png")}
          >
            PNG
          </button>
          <select
            className="btn-select"
            title={t("toolbar.pngResolution")}
            value={pngWidth}
            onChange={(event) => setPngWidth(Number(event.target.value))}
          >
            {pngSizes.map((size) => (
              <option key={size} value={size}>
                {size} px
              </option>
            ))}
          </select>
        </div>
      </div>
    </header>
  );
}
