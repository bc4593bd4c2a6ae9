import { useCallback, useState } from "react";
import type { WindowKind } from "../boot/window-kind";
import { OverlayCard } from "../card/OverlayCard";
import { useLoadout } from "../loadout/use-loadout";
import { OverviewPage } from "../overview/OverviewPage";
import { SettingsPage } from "../settings/SettingsPage";
import { placeholderPack } from "../reference/pack-schema";
import { useReference } from "../reference/use-reference";
import { insideShell } from "../shell/bridge";
import { useApplyPreferenceChange } from "../state/apply-preference-change";
import { useCompanionState } from "../state/use-companion-state";
import { useUpdates } from "../updates/use-updates";
import { MainNotices } from "./MainNotices";
import { OverlayWindow } from "./OverlayWindow";
import { Sidebar, type Tab } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useChampionPicker } from "./use-champion-picker";

export function CompanionApp({ windowKind }: { windowKind: WindowKind }) {
  const { state, error, run } = useCompanionState();
  const reference = useReference(state);
  const pack = reference.pack ?? placeholderPack(reference.championId);
  const change = useApplyPreferenceChange(state, pack, run);
  const loadoutStatus = useLoadout(state, windowKind === "main");
  const picker = useChampionPicker();
  const updates = useUpdates(windowKind === "main");
  const [tab, setTab] = useState<Tab>("overview");
  const [inside] = useState(insideShell);
  // A failed action of the overlay card or the augment comparison shows the generic save error, like any guarded action.
  const reportActionError = useCallback((reason: unknown) => void run(() => Promise.reject(reason)), [run]);
  const openSettings = useCallback(() => setTab("overlay"), []);

  if (windowKind === "overlay") {
    return <OverlayWindow error={error} state={state} pack={pack} loading={reference.loading} failed={reference.error} onError={reportActionError} />;
  }

  return (
    <>
      <Sidebar tab={tab} onTab={setTab} state={state} inside={inside} updates={updates} />
      <div className="workspace">
        <TopBar tab={tab} />
        <main className="main-area">
          <MainNotices error={error} state={state} inside={inside} />
          {tab === "overview" && (
            <OverviewPage
              state={state}
              pack={pack}
              reference={reference}
              picker={picker}
              loadoutStatus={loadoutStatus}
              inside={inside}
              onChange={(c) => void change(c)}
              onCustomize={openSettings}
              onError={reportActionError}
            />
          )}
          {tab === "overlay" && (
            <SettingsPage
              state={state}
              inside={inside}
              run={run}
              onChange={(c) => void change(c)}
              card={<OverlayCard state={state} pack={pack} embedded loading={reference.loading} failed={reference.error} />}
            />
          )}
        </main>
      </div>
    </>
  );
}
