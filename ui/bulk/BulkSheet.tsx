import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useLanguage } from "../app/LanguageProvider.tsx";
import { Sheet } from "../app/Sheet.tsx";
import { readTextFile } from "../bridge/readTextFile.ts";
import { showOpenDialog } from "../bridge/showOpenDialog.ts";
import { showSaveDialog } from "../bridge/showSaveDialog.ts";
import { writeFile } from "../bridge/writeFile.ts";
import { Field } from "../editors/Field.tsx";
import type { Style } from "../qr-model/style.ts";
import { bulkKinds } from "./bulkColumns.ts";
import type { BulkKind } from "./bulkColumns.ts";
import { bulkFormats, defaultBulkFormat, formatLabel, toExportFormat } from "./bulkFormats.ts";
import type { BulkFormat } from "./bulkFormats.ts";
import { csvTemplate } from "./csvTemplate.ts";
import { exportBatch } from "./exportBatch.ts";
import type { BatchExportResult, BatchProgress } from "./exportBatch.ts";
import { importCsv } from "./importCsv.ts";
import type { CsvImportResult } from "./importCsv.ts";
import { maxListedErrors } from "./maxListedErrors.ts";

export interface BulkSheetProps {
  open: boolean;
  /** The editor's current design; every file of a batch is drawn with it. */
  style: Style;
  onClose: () => void;
}

const csvOpenFilters = [{ name: "CSV", extensions: ["csv", "txt"] }];

/**
 * The bulk dialog: CSV template, import with its row report, and export of the valid rows to a
 * folder. It stays mounted while hidden, so an export left running after a close reports into
 * it and its result is there when the dialog is opened again.
 */
export function BulkSheet({ open, style, onClose }: BulkSheetProps) {
  const { t } = useLanguage();
  const [kind, setKind] = useState<BulkKind>("url");
  const [format, setFormat] = useState<BulkFormat>(defaultBulkFormat);
  const [imported, setImported] = useState<CsvImportResult | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [progress, setProgress] = useState<BatchProgress | null>(null);
  const [result, setResult] = useState<BatchExportResult | null>(null);
  // The export runs on after a close, which clears its progress line; this keeps a second
  // export from starting until the first has ended.
  const [running, setRunning] = useState(false);
  const latest = useRef({ kind, style });
  // Bumped by a close and by a change of kind: a template save or file read still waiting on
  // its dialog then reports nothing, since what it would report belongs to a showing now gone.
  const showing = useRef(0);

  useEffect(() => {
    latest.current = { kind, style };
  }, [kind, style]);

  const { valid, skipped } = useMemo(() => {
    const items = imported?.items ?? [];
    return {
      valid: items.filter((item) => item.errors.length === 0),
      skipped: items.filter((item) => item.errors.length > 0),
    };
  }, [imported]);

  const busy = running || progress !== null;

  const changeKind = (next: BulkKind) => {
    showing.current++;
    setKind(next);
    setImported(null);
    setResult(null);
    setNote(null);
  };

  const close = () => {
    showing.current++;
    setImported(null);
    setNote(null);
    setResult(null);
    setProgress(null);
    onClose();
  };

  const saveTemplate = async () => {
    const started = showing.current;
    const current = kind;
    try {
      const path = await showSaveDialog({
        defaultPath: `vey-${current}.csv`,
        filters: [{ name: "CSV", extensions: ["csv"] }],
      });
      if (path === null) return;
      await writeFile(path, new TextEncoder().encode(csvTemplate(current)));
      if (started === showing.current) setNote("bulk.templateSaved");
    } catch {
      if (started === showing.current) setNote("toolbar.saveError");
    }
  };

  const pickFile = async () => {
    const started = showing.current;
    try {
      const path = await showOpenDialog({ filters: csvOpenFilters });
      if (path === null || started !== showing.current) return;
      setResult(null);
      setNote(null);
      const text = await readTextFile(path);
      if (started === showing.current) setImported(importCsv(latest.current.kind, text));
    } catch {
      if (started === showing.current) setNote("bulk.readError");
    }
  };

  const startExport = async () => {
    if (running) return;
    let directory: string | null;
    try {
      directory = await showOpenDialog({ directory: true });
    } catch {
      setNote("toolbar.saveError");
      return;
    }
    if (directory === null) return;
    // Committed before the first row starts, so that "0 of" shows however fast that row is.
    flushSync(() => {
      setResult(null);
      setProgress({ done: 0, total: valid.length });
      setRunning(true);
    });
    try {
      setResult(
        await exportBatch({
          items: valid,
          style: latest.current.style,
          format: toExportFormat(format),
          directory,
          // Committed at once: a row that fails before any wait (one too long for a symbol)
          // would otherwise share a render with the next, and its count would not show.
          onProgress: (done, total) => flushSync(() => setProgress({ done, total })),
        }),
      );
    } finally {
      setProgress(null);
      setRunning(false);
    }
  };

  return (
    <Sheet open={open} onClose={open ? close : undefined} className="sheet wide">
      <h2 className="sheet-title">{t("bulk.title")}</h2>
      <Field label={t("bulk.kind")}>
        <select
          value={kind}
          disabled={busy}
          onChange={(event) => changeKind(event.target.value as BulkKind)}
        >
          {bulkKinds.map((entry) => (
            <option key={entry} value={entry}>
              {t(`kind.${entry}`)}
            </option>
          ))}
        </select>
      </Field>
      <div className="bulk-row">
        <button type="button" className="btn" disabled={busy} onClick={() => void saveTemplate()}>
          {t("bulk.template")}
        </button>
        <button type="button" className="btn" disabled={busy} onClick={() => void pickFile()}>
          {t("bulk.pick")}
        </button>
      </div>
      <p className="sheet-foot bulk-hint">{t("bulk.templateHint")}</p>
      <Field label={t("bulk.format")}>
        <select
          value={format}
          disabled={busy}
          onChange={(event) => setFormat(event.target.value as BulkFormat)}
        >
          {bulkFormats.map((entry) => (
            <option key={entry} value={entry}>
              {formatLabel(entry)}
            </option>
          ))}
        </select>
      </Field>
      {note !== null && <p className="bulk-note">{t(note)}</p>}
      {imported !== null && imported.missing.length > 0 && (
        <p className="error-line bulk-report">
          {t("bulk.missingColumns", { columns: imported.missing.join(", ") })}
        </p>
      )}
      {imported !== null && imported.missing.length === 0 && imported.items.length === 0 && (
        <p className="error-line bulk-report">{t("bulk.emptyFile")}</p>
      )}
      {imported !== null && imported.items.length > 0 && (
        <div className="bulk-report">
          <p>{t("bulk.ready", { valid: valid.length })}</p>
          {skipped.length > 0 && (
            <>
              <p className="muted">{t("bulk.skipped", { count: skipped.length })}</p>
              <ul className="bulk-errors">
                {skipped.slice(0, maxListedErrors).map((row) => (
                  <li key={row.line}>
                    {t("bulk.rowError", {
                      line: row.line,
                      reason: t(`error.${row.errors[0]}`) ?? "",
                    })}
                  </li>
                ))}
                {skipped.length > maxListedErrors && (
                  <li>{t("bulk.andMore", { count: skipped.length - maxListedErrors })}</li>
                )}
              </ul>
            </>
          )}
        </div>
      )}
      {progress !== null && (
        <p className="bulk-report">
          {t("bulk.exporting", { done: progress.done, total: progress.total })}
        </p>
      )}
      {result !== null && (
        <div className="bulk-report">
          <p>{t("bulk.done", { written: result.written })}</p>
          {result.failures.length > 0 && (
            <ul className="bulk-errors">
              {result.failures.slice(0, maxListedErrors).map((failure) => (
                <li key={failure.line}>
                  {t(failure.reason === "capacity" ? "bulk.failCapacity" : "bulk.failWrite", {
                    line: failure.line,
                  })}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <p className="sheet-foot bulk-hint">{t("bulk.styleNote")}</p>
      <div className="sheet-actions bulk-row">
        <button type="button" className="btn" disabled={busy} onClick={close}>
          {t("bulk.close")}
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={busy || valid.length === 0}
          onClick={() => void startExport()}
        >
          {t("bulk.export", { count: valid.length })}
        </button>
      </div>
    </Sheet>
  );
}
