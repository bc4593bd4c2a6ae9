import { useCallback, useEffect, useState } from "react";
import { closeCompanion, type CloseChoice } from "../commands/close-companion";
import { listenConfirmClose } from "../commands/confirm-close-event";
import type { Unlisten } from "../shell/bridge";

export const CLOSE_ERROR = "Could not close the app. Try again.";

export interface CloseDialogState {
  open: boolean;
  remember: boolean;
  error: string;
  toggleRemember: () => void;
  dismiss: () => void;
  choose: (choice: CloseChoice) => Promise<void>;
}

// Opened by the core's "confirm-close"; the remember flag lives as long as the page.
export function useCloseDialog(inside: boolean, onSubscribeFailed: () => void): CloseDialogState {
  const [open, setOpen] = useState(false);
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!inside) return;
    let active = true;
    let unlisten: Unlisten | undefined;
    listenConfirmClose(() => setOpen(true), () => active).then(
      (release) => {
        unlisten = release;
      },
      () => {
        if (active) onSubscribeFailed();
      },
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [inside, onSubscribeFailed]);

  const toggleRemember = useCallback(() => setRemember((r) => !r), []);
  const dismiss = useCallback(() => setOpen(false), []);
  const choose = useCallback(
    async (choice: CloseChoice) => {
      try {
        await closeCompanion(choice, remember);
        setError("");
        setOpen(false);
      } catch {
        setError(CLOSE_ERROR);
      }
    },
    [remember],
  );

  return { open, remember, error, toggleRemember, dismiss, choose };
}
