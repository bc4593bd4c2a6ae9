import { useCallback, useEffect, useRef, useState } from "react";
import { setRecordingShortcut } from "../commands/set-recording-shortcut";
import { savePreferences } from "../commands/set-preferences";
import type { Hotkeys } from "../state/preferences-schema";
import { DEFAULT_HOTKEYS, failureText, isWindowsKey, recorderStep, type HotkeyAction } from "./recorder-keys";

export const RECORDING_LIMIT_MS = 25_000;
export const START_FAILED = "Could not start shortcut recording.";
export const SAVE_FAILED = "Could not save shortcut.";
export const RESTORE_FAILED = "Could not restore shortcuts.";

export interface ShortcutRecording {
  recording: HotkeyAction | null;
  message: string;
  saving: boolean;
  press: (action: HotkeyAction) => void;
  restoreDefaults: () => void;
}

export function useShortcutRecording(hotkeys: Hotkeys): ShortcutRecording {
  const [recording, setRecording] = useState<HotkeyAction | null>(null);
  const [message, setMessage] = useState("");
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const mounted = useRef(true);
  const hotkeysKey = JSON.stringify(hotkeys);
  const latestHotkeys = useRef(hotkeys);
  latestHotkeys.current = hotkeys;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The Windows keys down now, followed from their own presses and releases: WebKitGTK sets no
  // metaKey on the keys pressed while one is held. A release outside the window goes unseen, so
  // losing focus forgets them.
  const windowsKeys = useRef(new Set<string>());
  useEffect(() => {
    const held = windowsKeys.current;
    const onDown = (event: KeyboardEvent) => {
      if (isWindowsKey(event)) held.add(event.code || event.key);
    };
    const onUp = (event: KeyboardEvent) => {
      if (isWindowsKey(event)) held.delete(event.code || event.key);
    };
    const forget = () => held.clear();
    window.addEventListener("keydown", onDown, true);
    window.addEventListener("keyup", onUp, true);
    window.addEventListener("blur", forget);
    return () => {
      window.removeEventListener("keydown", onDown, true);
      window.removeEventListener("keyup", onUp, true);
      window.removeEventListener("blur", forget);
      held.clear();
    };
  }, []);

  const markSaving = (on: boolean) => {
    savingRef.current = on;
    if (mounted.current) setSaving(on);
  };

  useEffect(() => {
    if (recording === null) return;
    const action = recording;
    let active = true;
    const stop = () => {
      if (active) setRecording(null);
    };

    setRecordingShortcut(true).catch(() => {
      if (!active) return;
      setMessage(START_FAILED);
      setRecording(null);
    });

    const onKey = (event: KeyboardEvent) => {
      // Ahead of every other handler, so the picker's or dialog's Escape does not also act.
      event.preventDefault();
      event.stopImmediatePropagation();
      // Also noted here: this handler may run first and stops the event for every later one.
      if (isWindowsKey(event)) windowsKeys.current.add(event.code || event.key);
      const step = recorderStep(event, action, latestHotkeys.current, savingRef.current, windowsKeys.current.size > 0);
      if (step.kind === "stop") stop();
      else if (step.kind === "refuse") setMessage(step.message);
      else if (step.kind === "save") {
        markSaving(true);
        // Not tied to this run of the effect: the new snapshot may restart recording before the
        // answer arrives, and the answer must still end it.
        savePreferences({ hotkeys: step.hotkeys }).then(
          () => {
            if (!mounted.current) return;
            setMessage("");
            setRecording((current) => (current === action ? null : current));
          },
          (reason: unknown) => {
            if (!mounted.current) return;
            setMessage(failureText(reason, SAVE_FAILED));
            setRecording((current) => (current === action ? null : current));
          },
        ).finally(() => markSaving(false));
      }
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", stop);
    const timer = window.setTimeout(stop, RECORDING_LIMIT_MS);

    return () => {
      active = false;
      window.clearTimeout(timer);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", stop);
      setRecordingShortcut(false).catch(() => undefined);
    };
  }, [recording, hotkeysKey]);

  const press = useCallback((action: HotkeyAction) => {
    setMessage("");
    setRecording((current) => (current === action ? null : action));
  }, []);

  const restoreDefaults = useCallback(() => {
    savePreferences({ hotkeys: DEFAULT_HOTKEYS }).catch((reason: unknown) => {
      if (mounted.current) setMessage(failureText(reason, RESTORE_FAILED));
    });
  }, []);

  return { recording, message, saving, press, restoreDefaults };
}
