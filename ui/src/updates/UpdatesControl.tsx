import { Download, RefreshCw, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { CompanionState } from "../state/snapshot-schema";
import { inGame } from "./in-game";
import type { UpdatesHook } from "./use-updates";

interface Props {
  updates: UpdatesHook;
  state: CompanionState;
  version: string;
  inside: boolean;
}

export function UpdatesControl({ updates, state, version, inside }: Props) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const { available, busy, progress, message } = updates;
  const playing = inGame(state);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("pointerdown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const toggle = () => {
    if (!open && available === null) void updates.check();
    setOpen(!open);
  };
  const label = available ? "Update available" : "Check for updates";
  const tooltip = available ? `Version ${available.version} available` : "Check for updates";

  return (
    <div className="updates-control" ref={root}>
      <span className="updates-version">v{version}</span>
      {inside && (
        <button
          type="button"
          className={`updates-button${available ? " has-update" : ""}`}
          aria-label={label}
          data-tooltip={tooltip}
          aria-expanded={open}
          aria-controls="companion-updates"
          onClick={toggle}
        >
          <RefreshCw size={13} aria-hidden className={busy === "check" ? "spin" : undefined} />
          {available && <span className="updates-dot" aria-hidden />}
        </button>
      )}
      {inside && open && (
        <section id="companion-updates" className="updates-popover" aria-label="App updates">
          <header className="updates-header">
            <span>
              <Download size={13} aria-hidden /> App updates
            </span>
            <button type="button" className="icon-button" aria-label="Dismiss updates" onClick={() => setOpen(false)}>
              <X size={13} aria-hidden />
            </button>
          </header>
          <p className="updates-line">
            {available
              ? `Version ${available.version} is ready.`
              : busy === "check"
                ? "Checking for updates…"
                : "Updates are checked automatically."}
          </p>
          {available?.notes && (
            <details className="updates-notes">
              <summary>What’s new</summary>
              <p>{available.notes}</p>
            </details>
          )}
          {available ? (
            <button
              type="button"
              className="primary"
              disabled={busy !== "none" || playing}
              onClick={() => void updates.install()}
            >
              {busy === "install" ? `Downloading · ${progress}%` : "Update and restart"}
            </button>
          ) : (
            <button type="button" className="secondary" disabled={busy !== "none"} onClick={() => void updates.check()}>
              <RefreshCw size={13} aria-hidden className={busy === "check" ? "spin" : undefined} /> Check for updates
            </button>
          )}
          {playing && available && <p className="updates-later">Install after your game.</p>}
          {message !== "" && <p role="status">{message}</p>}
        </section>
      )}
    </div>
  );
}
