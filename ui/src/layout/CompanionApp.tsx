import { useState } from "react";
import type { WindowKind } from "../boot/window-kind";
import { useReference } from "../reference/use-reference";
import { insideShell } from "../shell/bridge";
import { useCompanionState } from "../state/use-companion-state";
import { MainNotices } from "./MainNotices";
import { OverlayWindow } from "./OverlayWindow";
import { PagePlaceholder } from "./PagePlaceholder";
import { Sidebar, type Tab } from "./Sidebar";
import { TopBar } from "./TopBar";

export function CompanionApp({ windowKind }: { windowKind: WindowKind }) {
  const { state, error } = useCompanionState();
  // Each window keeps its own reference pack loaded and fresh; the views that show it build on
  // this hook's result.
  useReference(state);
  const [tab, setTab] = useState<Tab>("overview");
  const [inside] = useState(insideShell);

  if (windowKind === "overlay") return <OverlayWindow error={error} />;

  return (
    <>
      <Sidebar tab={tab} onTab={setTab} state={state} inside={inside} />
      <div className="workspace">
        <TopBar tab={tab} />
        <main className="main-area">
          <MainNotices error={error} state={state} inside={inside} />
          <PagePlaceholder name={tab === "overview" ? "Overview" : "Settings"} />
        </main>
      </div>
    </>
  );
}
