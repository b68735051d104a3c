import { useEffect, useRef, useState } from "react";
import { BulkSheet } from "../bulk/BulkSheet.tsx";
import { ContentForm } from "../editors/ContentForm.tsx";
import { LibraryPanel } from "../library/LibraryPanel.tsx";
import type { LibraryItem } from "../library/libraryRecords.ts";
import { DesignInspector } from "../editors/DesignInspector.tsx";
import { Preview } from "../editors/Preview.tsx";
import { emptyPayload } from "../qr-model/payload.ts";
import type { Payload, PayloadKind } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { UpdateSheet } from "../updates/UpdateSheet.tsx";
import { checkForUpdate } from "../updates/updaterStore.ts";
import { restoreCloudAccount } from "../cloud/cloudAccountStore.ts";
import { AboutSheet } from "./AboutSheet.tsx";
import { createEncodingCache, deriveDesign } from "./deriveDesign.ts";
import { KindList } from "./KindList.tsx";
import { LanguageSheet } from "./LanguageSheet.tsx";
import { useLanguage } from "./LanguageProvider.tsx";
import { readLibraryOpen, writeLibraryOpen } from "./libraryPreference.ts";
import { SettingsSheet } from "./SettingsSheet.tsx";
import { Toolbar } from "./Toolbar.tsx";

export type InspectorTab = "content" | "design";

type SheetName = "settings" | "about" | "update" | "bulk";

const closedSheets: Readonly<Record<SheetName, boolean>> = {
  settings: false,
  about: false,
  update: false,
  bulk: false,
};

const tabs: readonly { tab: InspectorTab; label: string }[] = [
  { tab: "content", label: "app.tabContent" },
  { tab: "design", label: "app.tabDesign" },
];

/** The window: owns the design being edited and hands every panel what it shows. */
export function App() {
  const { t, chosen } = useLanguage();
  const [payload, setPayload] = useState<Payload>(() => emptyPayload("url"));
  const [style, setStyle] = useState<Style>(defaultStyle);
  const [tab, setTab] = useState<InspectorTab>("content");
  const [sheets, setSheets] = useState(closedSheets);
  const [libraryOpen, setLibraryOpen] = useState(readLibraryOpen);
  const svgRef = useRef<SVGSVGElement | null>(null);
  const [encode] = useState(createEncodingCache);

  const { matrix, warnings, blockers } = deriveDesign(payload, style, t, encode);

  // Once per page (the update check and the keyring's token): a ref survives the development double mount, where a plain effect would run twice.
  const updateChecked = useRef(false);
  useEffect(() => {
    if (updateChecked.current) return;
    updateChecked.current = true;
    void checkForUpdate();
    void restoreCloudAccount();
  }, []);

  const showSheet = (name: SheetName, open: boolean) =>
    setSheets((current) => ({ ...current, [name]: open }));

  // The library item being edited; only the library panel reads it.
  const [currentId, setCurrentId] = useState<string | null>(null);

  const selectKind = (kind: PayloadKind) => {
    setPayload(emptyPayload(kind));
    setCurrentId(null);
  };

  const openItem = (item: LibraryItem) => {
    setPayload(item.payload);
    setStyle(item.style);
    setCurrentId(item.id);
  };

  const toggleLibrary = () => {
    const next = !libraryOpen;
    writeLibraryOpen(next);
    setLibraryOpen(next);
  };

  return (
    <div className="window">
      <Toolbar
        title={t(`kind.${payload.kind}`) ?? ""}
        svgRef={svgRef}
        enabled={matrix !== null}
        fileName={`vey-${payload.kind}`}
        libraryOpen={libraryOpen}
        onToggleLibrary={toggleLibrary}
        onOpenSettings={() => showSheet("settings", true)}
        onOpenAbout={() => showSheet("about", true)}
        onOpenUpdate={() => showSheet("update", true)}
        onOpenBulk={() => showSheet("bulk", true)}
      />
      <div className={libraryOpen ? "workspace with-library" : "workspace"}>
        <KindList selected={payload.kind} onSelect={selectKind} />
        {libraryOpen && (
          <LibraryPanel
            payload={payload}
            style={style}
            currentId={currentId}
            saveable={matrix !== null}
            onOpenItem={openItem}
            onSaved={setCurrentId}
          />
        )}
        <main className="canvas">
          <Preview
            svgRef={svgRef}
            matrix={matrix}
            style={style}
            warnings={warnings}
            blockers={blockers}
          />
        </main>
        <aside className="inspector">
          <div className="segmented" role="tablist">
            {tabs.map((entry) => (
              <button
                key={entry.tab}
                type="button"
                role="tab"
                className={entry.tab === tab ? "selected" : undefined}
                aria-selected={entry.tab === tab}
                onClick={() => setTab(entry.tab)}
              >
                {t(entry.label)}
              </button>
            ))}
          </div>
          <div className="inspector-scroll">
            {tab === "content" ? (
              <section className="group">
                <ContentForm
                  payload={payload}
                  onChange={setPayload}
                  style={style}
                  onStyleChange={setStyle}
                />
              </section>
            ) : (
              <DesignInspector style={style} onChange={setStyle} />
            )}
          </div>
        </aside>
      </div>
      {/* In the page from the start, open or not: a closed sheet's content still renders and its
          hooks run, and a batch that outlives an Escape reports into the hidden bulk sheet. */}
      <LanguageSheet open={!chosen} />
      <SettingsSheet open={sheets.settings} onClose={() => showSheet("settings", false)} />
      <AboutSheet open={sheets.about} onClose={() => showSheet("about", false)} />
      <UpdateSheet open={sheets.update} onClose={() => showSheet("update", false)} />
      <BulkSheet open={sheets.bulk} style={style} onClose={() => showSheet("bulk", false)} />
    </div>
  );
}
