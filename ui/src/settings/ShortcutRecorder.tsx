import { Keyboard, RotateCw } from "lucide-react";
import type { Hotkeys } from "../state/preferences-schema";
import type { HotkeyAction } from "./recorder-keys";
import { useShortcutRecording } from "./use-shortcut-recording";

const ROWS: { action: HotkeyAction; label: string }[] = [
  { action: "toggle", label: "Show or hide" },
  { action: "edit", label: "Move or lock" },
  { action: "augments", label: "Compare augments" },
];

export function ShortcutRecorder({ hotkeys }: { hotkeys: Hotkeys }) {
  const { recording, message, press, restoreDefaults } = useShortcutRecording(hotkeys);
  return (
    <section className="panel shortcut-recorder" aria-label="Keyboard shortcuts">
      <header className="panel-heading">
        <h2 className="panel-title">
          <Keyboard size={15} aria-hidden /> Keyboard shortcuts
        </h2>
        <button type="button" className="text-button" disabled={recording !== null} onClick={restoreDefaults}>
          <RotateCw size={13} aria-hidden /> Restore defaults
        </button>
      </header>
      <div className="panel-body">
        {ROWS.map(({ action, label }) => {
          const active = recording === action;
          return (
            <div key={action} className="hotkey-row">
              <span className="hotkey-label">{label}</span>
              <button
                type="button"
                className={`hotkey-recorder${active ? " is-recording" : ""}`}
                aria-label={`Change ${label.toLowerCase()} shortcut`}
                aria-pressed={active}
                onClick={() => press(action)}
              >
                {active ? (
                  <>
                    <span className="recording-dot" aria-hidden /> Record keys
                  </>
                ) : (
                  hotkeys[action].split("+").map((part, i) => (
                    <kbd key={i} className="key-cap">
                      {part}
                    </kbd>
                  ))
                )}
              </button>
            </div>
          );
        })}
        <p className="hotkey-hint" aria-live="polite">
          {recording !== null ? "Press your shortcut, or Escape to cancel." : "Click a shortcut to change it."}
        </p>
        {message !== "" && (
          <p className="hotkey-message" role="alert">
            {message}
          </p>
        )}
      </div>
    </section>
  );
}
