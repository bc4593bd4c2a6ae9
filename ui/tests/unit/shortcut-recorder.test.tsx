import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { combination, keyName, recorderStep, WINDOWS_KEY_MESSAGE, type KeyPress } from "../../src/settings/recorder-keys";
import { ShortcutRecorder } from "../../src/settings/ShortcutRecorder";
import { RECORDING_LIMIT_MS, SAVE_FAILED, START_FAILED } from "../../src/settings/use-shortcut-recording";
import { SHORTCUT_DUPLICATE_MESSAGE, SHORTCUT_FORM_MESSAGE } from "../../src/state/hotkey-rules";
import { defaultPreferences, type Hotkeys } from "../../src/state/preferences-schema";
import { deferred, FakeBridge } from "./fake-bridge";

const stored = defaultPreferences().hotkeys;
const key = (code: string, mods: Partial<KeyPress> = {}, name = code): KeyPress => ({
  key: name,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("recorder key table", () => {
  const names: [string, string | undefined][] = [
    ["KeyA", "A"],
    ["KeyZ", "Z"],
    ["Digit1", "1"],
    ["Digit0", "0"],
    ["F1", "F1"],
    ["F12", "F12"],
    ["F13", undefined],
    ["Space", undefined],
    ["Numpad1", undefined],
    ["Minus", undefined],
  ];
  it.each(names)("%s gives %s", (code, name) => expect(keyName(code)).toBe(name));

  it("joins the held modifiers in the order Ctrl, Alt, Shift, then the key from the physical key", () => {
    expect(combination(key("Digit1", { shiftKey: true, ctrlKey: true }, "!"))).toBe("Ctrl+Shift+1");
    expect(combination(key("KeyK", { altKey: true, ctrlKey: true, shiftKey: true }, "k"))).toBe("Ctrl+Alt+Shift+K");
    expect(combination(key("Space", { ctrlKey: true }, " "))).toBe("Ctrl");
  });

  const steps: { name: string; press: KeyPress; action?: keyof Hotkeys; saving?: boolean; windowsHeld?: boolean; expected: unknown }[] = [
    { name: "Escape stops", press: key("Escape"), expected: { kind: "stop" } },
    { name: "Escape stops even while saving", press: key("Escape"), saving: true, expected: { kind: "stop" } },
    { name: "Ctrl alone is ignored", press: key("ControlLeft", { ctrlKey: true }, "Control"), expected: { kind: "ignore" } },
    { name: "the Windows key alone is ignored", press: key("MetaLeft", { metaKey: true }, "Meta"), expected: { kind: "ignore" } },
    // WebKitGTK on X11: the key is named "Super" and carries no metaKey.
    { name: "WebKitGTK's Super key alone is ignored", press: key("OSLeft", {}, "Super"), expected: { kind: "ignore" } },
    { name: "the right Super key alone is ignored", press: key("OSRight", {}, "Super"), expected: { kind: "ignore" } },
    { name: "a Hyper key alone is ignored", press: key("OSLeft", {}, "Hyper"), expected: { kind: "ignore" } },
    { name: "a press while saving is ignored", press: key("KeyK", { ctrlKey: true }, "k"), saving: true, expected: { kind: "ignore" } },
    { name: "Shift+K is refused", press: key("KeyK", { shiftKey: true }, "K"), expected: { kind: "refuse", message: SHORTCUT_FORM_MESSAGE } },
    { name: "Ctrl+Space is refused", press: key("Space", { ctrlKey: true }, " "), expected: { kind: "refuse", message: SHORTCUT_FORM_MESSAGE } },
    {
      name: "another row's shortcut is refused",
      press: key("KeyO", { ctrlKey: true, shiftKey: true }, "O"),
      action: "edit",
      expected: { kind: "refuse", message: SHORTCUT_DUPLICATE_MESSAGE },
    },
    {
      name: "the Windows key with Ctrl+K is refused",
      press: key("KeyK", { ctrlKey: true, metaKey: true }, "k"),
      expected: { kind: "refuse", message: WINDOWS_KEY_MESSAGE },
    },
    {
      name: "Ctrl+K while a Windows key is held, without metaKey, is refused",
      press: key("KeyK", { ctrlKey: true }, "k"),
      windowsHeld: true,
      expected: { kind: "refuse", message: WINDOWS_KEY_MESSAGE },
    },
    {
      name: "a broken rule wins over the held Windows key",
      press: key("KeyK", {}, "k"),
      windowsHeld: true,
      expected: { kind: "refuse", message: SHORTCUT_FORM_MESSAGE },
    },
    {
      name: "Ctrl+K is saved with the other rows unchanged",
      press: key("KeyK", { ctrlKey: true }, "k"),
      expected: { kind: "save", hotkeys: { ...stored, toggle: "Ctrl+K" } },
    },
  ];
  it.each(steps)("$name", ({ press, action = "toggle", saving = false, windowsHeld = false, expected }) =>
    expect(recorderStep(press, action, stored, saving, windowsHeld)).toEqual(expected),
  );
});

function holds(bridge: FakeBridge) {
  return bridge.commands("set_recording_shortcut").map((a) => a.enabled);
}

const recorderButton = (label: string) => screen.getByRole("button", { name: `Change ${label} shortcut` });

async function startRecording(label = "show or hide") {
  await act(async () => fireEvent.click(recorderButton(label)));
}

describe("shortcut recorder", () => {
  afterEach(() => vi.useRealTimers());

  function shell() {
    return new FakeBridge().on("set_recording_shortcut", () => null).on("set_preferences", () => null).install();
  }

  const endings: { name: string; end: (view: ReturnType<typeof render>) => Promise<void> }[] = [
    { name: "Escape", end: async () => void (await act(async () => fireEvent.keyDown(window, { key: "Escape", code: "Escape" }))) },
    { name: "the window losing focus", end: async () => void (await act(async () => fireEvent.blur(window))) },
    { name: "pressing the same row again", end: async () => void (await act(async () => fireEvent.click(recorderButton("show or hide"))) ) },
    { name: "leaving the page", end: async (view) => void (await act(async () => view.unmount())) },
    {
      name: "the 25 s limit",
      end: async () => {
        await act(async () => vi.advanceTimersByTime(RECORDING_LIMIT_MS));
      },
    },
  ];
  it.each(endings)("releases the hold on $name without saving", async ({ name, end }) => {
    if (name === "the 25 s limit") vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const bridge = shell();
    const view = render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    expect(holds(bridge)).toEqual([true]);
    expect(screen.getByText("Press your shortcut, or Escape to cancel.")).toBeTruthy();
    if (name === "the 25 s limit") {
      await act(async () => vi.advanceTimersByTime(RECORDING_LIMIT_MS - 1));
      expect(holds(bridge)).toEqual([true]);
    }
    await end(view);
    expect(holds(bridge)).toEqual([true, false]);
    expect(bridge.commands("set_preferences")).toEqual([]);
  });

  it("pressing another row moves the recording there, releasing and taking the hold again", async () => {
    const bridge = shell();
    render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    await startRecording("move or lock");
    expect(recorderButton("move or lock").getAttribute("aria-pressed")).toBe("true");
    expect(recorderButton("show or hide").getAttribute("aria-pressed")).toBe("false");
    expect(holds(bridge)).toEqual([true, false, true]);
    expect((screen.getByRole("button", { name: "Restore defaults" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a refused combination shows its rule and goes on recording; an accepted one saves only the shortcuts", async () => {
    const bridge = shell();
    render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    await act(async () => fireEvent.keyDown(window, { key: "K", code: "KeyK", shiftKey: true }));
    expect(screen.getByRole("alert").textContent).toBe(SHORTCUT_FORM_MESSAGE);
    await act(async () => fireEvent.keyDown(window, { key: "Control", code: "ControlLeft", ctrlKey: true }));
    expect(bridge.commands("set_preferences")).toEqual([]);
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(bridge.commands("set_preferences")).toEqual([{ patch: { hotkeys: { ...stored, toggle: "Ctrl+K" } } }]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(holds(bridge)).toEqual([true, false]);
  });

  it("follows the Windows key from its own press and release, as WebKitGTK reports it", async () => {
    const bridge = shell();
    render(<ShortcutRecorder hotkeys={stored} />);
    // Held before recording starts as well as during it.
    await act(async () => fireEvent.keyDown(window, { key: "Super", code: "OSRight" }));
    await startRecording();
    await act(async () => fireEvent.keyDown(window, { key: "Super", code: "OSLeft" }));
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(screen.getByRole("alert").textContent).toBe(WINDOWS_KEY_MESSAGE);
    await act(async () => fireEvent.keyUp(window, { key: "Super", code: "OSLeft" }));
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(screen.getByRole("alert").textContent).toBe(WINDOWS_KEY_MESSAGE);
    await act(async () => fireEvent.keyUp(window, { key: "Super", code: "OSRight" }));
    expect(bridge.commands("set_preferences")).toEqual([]);
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(bridge.commands("set_preferences")).toEqual([{ patch: { hotkeys: { ...stored, toggle: "Ctrl+K" } } }]);
  });

  it("forgets a Windows key whose release it could not see when the window loses focus", async () => {
    const bridge = shell();
    render(<ShortcutRecorder hotkeys={stored} />);
    await act(async () => fireEvent.keyDown(window, { key: "Super", code: "OSLeft" }));
    await act(async () => fireEvent.blur(window));
    await startRecording();
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(bridge.commands("set_preferences")).toEqual([{ patch: { hotkeys: { ...stored, toggle: "Ctrl+K" } } }]);
  });

  it("its key listener runs first and suppresses the press", async () => {
    shell();
    const later = vi.fn();
    window.addEventListener("keydown", later);
    render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    const event = new KeyboardEvent("keydown", { key: "Escape", code: "Escape", cancelable: true, bubbles: true });
    await act(async () => void document.body.dispatchEvent(event));
    window.removeEventListener("keydown", later);
    expect(event.defaultPrevented).toBe(true);
    expect(later).not.toHaveBeenCalled();
  });

  it("a save whose new snapshot arrives before the answer still ends recording and the hold", async () => {
    const answer = deferred<unknown>();
    const bridge = new FakeBridge().on("set_recording_shortcut", () => null).on("set_preferences", () => answer.promise).install();
    const view = render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    view.rerender(<ShortcutRecorder hotkeys={{ ...stored, toggle: "Ctrl+K" }} />);
    await act(async () => answer.resolve(null));
    expect(recorderButton("show or hide").getAttribute("aria-pressed")).toBe("false");
    expect(holds(bridge).at(-1)).toBe(false);
    expect(holds(bridge)).toEqual([true, false, true, false]);
  });

  const failures: { name: string; command: string; reason: unknown; shown: string; start?: boolean }[] = [
    { name: "the hold cannot be taken", command: "set_recording_shortcut", reason: new Error("x"), shown: START_FAILED, start: true },
    { name: "the save fails with the core's sentence", command: "set_preferences", reason: "That shortcut is already in use.", shown: "That shortcut is already in use." },
    { name: "the save fails otherwise", command: "set_preferences", reason: new Error("x"), shown: SAVE_FAILED },
  ];
  it.each(failures)("shows a message and stops when $name", async ({ command, reason, shown, start }) => {
    const bridge = shell().on(command, (args) => {
      if (command === "set_recording_shortcut" && args.enabled === false) return null;
      throw reason;
    });
    render(<ShortcutRecorder hotkeys={stored} />);
    await startRecording();
    if (!start) await act(async () => fireEvent.keyDown(window, { key: "k", code: "KeyK", ctrlKey: true }));
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(recorderButton("show or hide").getAttribute("aria-pressed")).toBe("false");
    expect(holds(bridge).at(-1)).toBe(false);
  });

  it("restores the defaults, and shows the fallback when that fails", async () => {
    const bridge = shell();
    render(<ShortcutRecorder hotkeys={{ ...stored, toggle: "Ctrl+K" }} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Restore defaults" })));
    expect(bridge.commands("set_preferences")).toEqual([{ patch: { hotkeys: stored } }]);
    bridge.on("set_preferences", () => {
      throw new Error("x");
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Restore defaults" })));
    expect(screen.getByRole("alert").textContent).toBe("Could not restore shortcuts.");
  });

  it("shows the stored shortcut as key caps", () => {
    render(<ShortcutRecorder hotkeys={stored} />);
    expect([...recorderButton("compare augments").querySelectorAll("kbd")].map((k) => k.textContent)).toEqual(["Ctrl", "Shift", "A"]);
  });
});
