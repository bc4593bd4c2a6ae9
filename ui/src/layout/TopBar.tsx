import type { Tab } from "./Sidebar";

export function TopBar({ tab }: { tab: Tab }) {
  return (
    <div className="topbar">
      <span className="trail-root">Companion</span>
      <span className="trail-separator">/</span>
      <span className="trail-page">{tab === "overview" ? "Overview" : "Settings"}</span>
    </div>
  );
}
