import { useCallback, useEffect, useRef, useState } from "react";
import { checkUpdate, type AvailableUpdate } from "../commands/check-update";
import { installUpdate } from "../commands/install-update";
import { listenUpdateProgress } from "../commands/update-progress-event";
import { insideShell, type Unlisten } from "../shell/bridge";

export const FIRST_CHECK_MS = 5_000;
export const CHECK_EVERY_MS = 21_600_000;
export const UP_TO_DATE = "You’re up to date.";
export const CHECK_FAILED = "Could not check for updates. Try again later.";
export const INSTALL_FAILED = "The update could not be installed.";

export type UpdatesBusy = "none" | "check" | "install";

export interface UpdatesHook {
  available: AvailableUpdate | null;
  busy: UpdatesBusy;
  progress: number;
  message: string;
  check: (quiet?: boolean) => Promise<void>;
  install: () => Promise<void>;
}

export function useUpdates(enabled: boolean): UpdatesHook {
  const [available, setAvailable] = useState<AvailableUpdate | null>(null);
  const [busy, setBusy] = useState<UpdatesBusy>("none");
  const [progress, setProgress] = useState(0);
  const [message, setMessage] = useState("");
  // A ref, not the busy state: two presses in one frame must still see each other.
  const running = useRef(false);
  const mounted = useRef(true);
  const enabledRef = useRef(enabled);
  enabledRef.current = enabled;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = useCallback(async (quiet = false) => {
    if (!insideShell() || !enabledRef.current || running.current) return;
    running.current = true;
    setBusy("check");
    if (!quiet) setMessage("");
    try {
      const answer = await checkUpdate();
      if (!mounted.current) return;
      setAvailable(answer);
      if (!quiet) setMessage(answer === null ? UP_TO_DATE : "");
    } catch {
      if (mounted.current && !quiet) setMessage(CHECK_FAILED);
    } finally {
      running.current = false;
      if (mounted.current) setBusy("none");
    }
  }, []);

  const install = useCallback(async () => {
    if (!insideShell() || running.current) return;
    running.current = true;
    setBusy("install");
    setProgress(0);
    setMessage("");
    try {
      await installUpdate();
    } catch (reason) {
      if (mounted.current) setMessage(typeof reason === "string" && reason !== "" ? reason : INSTALL_FAILED);
    } finally {
      running.current = false;
      if (mounted.current) setBusy("none");
    }
  }, []);

  useEffect(() => {
    if (!enabled || !insideShell()) return;
    let active = true;
    let unlisten: Unlisten | undefined;
    const first = setTimeout(() => void check(true), FIRST_CHECK_MS);
    const every = setInterval(() => void check(true), CHECK_EVERY_MS);
    listenUpdateProgress((percent) => setProgress(percent), () => active).then(
      (release) => {
        unlisten = release;
      },
      () => undefined,
    );
    return () => {
      active = false;
      clearTimeout(first);
      clearInterval(every);
      unlisten?.();
    };
  }, [enabled, check]);

  return { available, busy, progress, message, check, install };
}
