import { useCallback, useEffect, useState } from "react";
import { closeCompanion, type CloseChoice } from "../commands/close-companion";
import { listenConfirmClose } from "../commands/confirm-close-event";
import type { Unlisten } from "../shell/bridge";

export const CLOSE_ERROR = "Could not close the app. Try again.";

export interface CloseDialogState {
  open: boolean;
  // Numbers the core's requests to ask, so that each one shows the dialog again.
  request: number;
  remember: boolean;
  error: string;
  toggleRemember: () => void;
  // With the request the dialog was showing, a close the browser made on its own (Escape) leaves
  // a newer request open: its "close" event can come after that request arrived.
  dismiss: (request?: number) => void;
  choose: (choice: CloseChoice) => Promise<void>;
}

interface Asking {
  open: boolean;
  request: number;
}

// Opened by the core's "confirm-close"; the remember flag lives as long as the page.
export function useCloseDialog(inside: boolean, onSubscribeFailed: () => void): CloseDialogState {
  const [asking, setAsking] = useState<Asking>({ open: false, request: 0 });
  const [remember, setRemember] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!inside) return;
    let active = true;
    let unlisten: Unlisten | undefined;
    const ask = () => setAsking((a) => ({ open: true, request: a.request + 1 }));
    listenConfirmClose(ask, () => active).then(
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
  const dismiss = useCallback(
    (request?: number) =>
      setAsking((a) => (request === undefined || request === a.request ? { ...a, open: false } : a)),
    [],
  );
  const choose = useCallback(
    async (choice: CloseChoice) => {
      try {
        await closeCompanion(choice, remember);
        setError("");
        dismiss();
      } catch {
        setError(CLOSE_ERROR);
      }
    },
    [remember, dismiss],
  );

  return { open: asking.open, request: asking.request, remember, error, toggleRemember, dismiss, choose };
}
