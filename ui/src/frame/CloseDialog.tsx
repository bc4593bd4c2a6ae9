import { useEffect, useRef } from "react";
import { X } from "lucide-react";
import type { CloseDialogState } from "./use-close-dialog";

export function CloseDialog({ dialog }: { dialog: CloseDialogState }) {
  const ref = useRef<HTMLDialogElement>(null);
  // The request the dialog was last shown for.
  const shown = useRef(0);
  const { open, request, dismiss } = dialog;

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (open && !element.open) {
      element.showModal();
      element.focus({ preventScroll: true });
    } else if (!open && element.open) {
      element.close();
    }
    if (open) shown.current = request;
  }, [open, request]);

  // "close" arrives as a task of its own after the dialog closed; by then a new "confirm-close"
  // may have come, and that late event must not shut the new one.
  const closed = () => {
    if (!ref.current?.open) dismiss(shown.current);
  };

  return (
    // Escape fires "cancel" and then "close"; both end in the same closed state.
    <dialog
      ref={ref}
      className="close-dialog"
      aria-labelledby="close-dialog-heading"
      tabIndex={-1}
      onClose={closed}
      onCancel={() => dismiss(shown.current)}
    >
      <button type="button" className="close-dialog-dismiss" aria-label="Cancel closing" onClick={() => dismiss()}>
        <X size={15} aria-hidden />
      </button>
      <h2 id="close-dialog-heading">Keep Corvantis running?</h2>
      <p>Minimize to the tray to keep the overlay and shortcuts available, or quit the app.</p>
      <button
        type="button"
        role="switch"
        aria-checked={dialog.remember}
        className="remember-switch"
        onClick={dialog.toggleRemember}
      >
        <span className="switch-track" aria-hidden>
          <span className="switch-knob" />
        </span>
        Remember my choice
      </button>
      {dialog.error && (
        <p className="close-dialog-error" role="alert">
          {dialog.error}
        </p>
      )}
      <div className="close-dialog-actions">
        <button type="button" className="secondary" onClick={() => void dialog.choose("quit")}>
          Quit Corvantis
        </button>
        <button type="button" className="primary" onClick={() => void dialog.choose("tray")}>
          Minimize to tray
        </button>
      </div>
    </dialog>
  );
}
