import { Monitor } from "lucide-react";

export function PreviewNotice() {
  return (
    <div className="preview-notice">
      <Monitor size={13} aria-hidden />
      <span>Browser preview</span>
      <span className="preview-notice-detail">
        Launch the desktop app for the live connection, hotkeys, and floating overlay.
      </span>
    </div>
  );
}
