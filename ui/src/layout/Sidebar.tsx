import { LayoutDashboard, SlidersHorizontal } from "lucide-react";
import { APP_VERSION } from "../config";
import { connectionIsActive, connectionLabel } from "../state/connection-label";
import type { CompanionState } from "../state/snapshot-schema";
import { UpdatesControl } from "../updates/UpdatesControl";
import type { UpdatesHook } from "../updates/use-updates";

// "overlay" is the internal id of the Settings page.
export type Tab = "overview" | "overlay";

interface Props {
  tab: Tab;
  onTab: (tab: Tab) => void;
  state: CompanionState;
  inside: boolean;
  updates: UpdatesHook;
}

export function Sidebar({ tab, onTab, state, inside, updates }: Props) {
  const items = [
    { id: "overview" as const, label: "Overview", Icon: LayoutDashboard },
    { id: "overlay" as const, label: "Settings", Icon: SlidersHorizontal },
  ];
  return (
    <aside className="sidebar">
      <div className="brand">
        <img src="/brand.svg" alt="" width={30} height={30} />
        <span className="wordmark">
          <span>Corvan</span>
          <span className="wordmark-tail">tis</span>
        </span>
      </div>
      <nav aria-label="Companion" className="nav">
        {items.map(({ id, label, Icon }) => (
          <button
            key={id}
            type="button"
            className="nav-button"
            aria-current={tab === id ? "page" : undefined}
            onClick={() => onTab(id)}
          >
            <Icon size={16} aria-hidden />
            <span className="nav-label">{label}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-bottom">
        <div className="connection-row">
          <span className={`connection-dot${connectionIsActive(state) ? " is-active" : ""}`} aria-hidden />
          <span className="connection-text">{inside ? connectionLabel(state) : "Browser preview"}</span>
        </div>
        <UpdatesControl updates={updates} state={state} version={APP_VERSION} inside={inside} />
      </div>
    </aside>
  );
}
