import type { CompanionState } from "../state/snapshot-schema";
import { PreviewNotice } from "../preview/PreviewNotice";

export const SHORTCUT_NOTICE = "A shortcut is already used by another app. The overlay controls below still work.";
export const SETTINGS_NOTICE = "Saved preferences could not be restored or saved. Check your layout settings.";

interface Props {
  error: string | undefined;
  state: CompanionState;
  inside: boolean;
}

export function MainNotices({ error, state, inside }: Props) {
  return (
    <>
      {error && (
        <div className="notice error" role="alert">
          {error}
        </div>
      )}
      {state.shortcutError && (
        <div className="notice" role="status">
          {SHORTCUT_NOTICE}
        </div>
      )}
      {state.settingsError && (
        <div className="notice" role="status">
          {SETTINGS_NOTICE}
        </div>
      )}
      {!inside && <PreviewNotice />}
    </>
  );
}
