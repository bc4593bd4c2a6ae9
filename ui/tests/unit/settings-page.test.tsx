import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { placeholderPack } from "../../src/reference/pack-schema";
import { SettingsPage } from "../../src/settings/SettingsPage";
import { preferenceRequest, type PreferenceRequest } from "../../src/state/apply-preference-change";
import type { PreferencesPatch } from "../../src/state/preferences-schema";
import { initialState, type CompanionState } from "../../src/state/snapshot-schema";
import type { GuardedRun } from "../../src/state/use-companion-state";
import { FakeBridge } from "./fake-bridge";

function setup(overrides: Partial<CompanionState> = {}, inside = false) {
  const state: CompanionState = { ...initialState(), ...overrides };
  const sent: PreferenceRequest[] = [];
  const onChange = (change: PreferencesPatch) => sent.push(preferenceRequest(change, placeholderPack(222), state));
  const run = vi.fn<GuardedRun>(async (action) => {
    await action();
  });
  const view = render(<SettingsPage state={state} inside={inside} run={run} onChange={onChange} />);
  return { ...view, sent, run, state };
}

const press = (name: string) => fireEvent.click(screen.getByRole("switch", { name: new RegExp(`^${name}`) }));

describe("settings page", () => {
  const cases: { name: string; act: () => void; patch: PreferencesPatch; pin?: boolean }[] = [
    { name: "Show live stats", act: () => press("Show live stats"), patch: { showStats: false } },
    { name: "Show build reference", act: () => press("Show build reference"), patch: { showBuild: false } },
    { name: "Show when a match starts", act: () => press("Show when a match starts"), patch: { autoShow: false } },
    { name: "Show Corvantis logo", act: () => press("Show Corvantis logo"), patch: { showLogo: false } },
    { name: "Follow live champion", act: () => press("Follow live champion"), patch: { followChampion: false }, pin: false },
    { name: "Apply recommended runes", act: () => press("Apply recommended runes"), patch: { autoRunes: false } },
    { name: "Apply summoner spells", act: () => press("Apply summoner spells"), patch: { autoSpells: false } },
    {
      name: "Minimize to tray Enabled",
      act: () => fireEvent.click(within(screen.getByRole("group", { name: "Minimize to tray" })).getByText("Enabled")),
      patch: { minimizeToTray: true },
    },
    {
      name: "Close behavior Quit",
      act: () => fireEvent.click(within(screen.getByRole("group", { name: "Close behavior" })).getByText("Quit")),
      patch: { closeBehavior: "quit" },
    },
  ];
  it.each(cases)("$name sends only its own key", ({ act, patch, pin }) => {
    const { sent } = setup();
    act();
    expect(sent).toEqual([{ patch, pin }]);
  });

  it("marks the stored choices pressed and the switches checked", () => {
    setup();
    expect(screen.getByRole("switch", { name: /^Show live stats/ }).getAttribute("aria-checked")).toBe("true");
    const close = screen.getByRole("group", { name: "Close behavior" });
    expect(within(close).getByText("Ask me").getAttribute("aria-pressed")).toBe("true");
    expect(within(close).getByText("Quit").getAttribute("aria-pressed")).toBe("false");
  });

  it("a slider saves on release, not while dragging, and shows whole percentages", () => {
    const { sent } = setup();
    const slider = screen.getByLabelText("Background opacity");
    fireEvent.change(slider, { target: { value: "0.7" } });
    fireEvent.change(slider, { target: { value: "0.72" } });
    expect(sent).toEqual([]);
    expect(screen.getByText("72%")).toBeTruthy();
    fireEvent.pointerUp(slider);
    expect(sent).toEqual([{ patch: { opacity: 0.72 }, pin: undefined }]);
    expect(screen.getByText("94%")).toBeTruthy();
  });

  it("a slider saves on key release and on leaving, and a release without a move saves the stored value", () => {
    const { sent } = setup();
    const scale = screen.getByLabelText("Overlay scale");
    fireEvent.keyUp(scale);
    fireEvent.change(scale, { target: { value: "1.2" } });
    fireEvent.blur(scale);
    fireEvent.blur(scale);
    expect(sent).toEqual([
      { patch: { scale: 1 }, pin: undefined },
      { patch: { scale: 1.2 }, pin: undefined },
    ]);
  });

  it("outside the shell show/hide and reset are disabled; the preview button is disabled while live", () => {
    setup({ connection: "live" });
    expect((screen.getByRole("button", { name: "Show overlay" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Reset position" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Preview with sample stats" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("inside the shell the overlay and preview buttons send the opposite of the state through the guard", async () => {
    const bridge = new FakeBridge().on("set_overlay_visible", () => null).on("reset_overlay", () => null).on("set_preview", () => null).install();
    const { run } = setup({ visible: true, preview: true }, true);
    fireEvent.click(screen.getByRole("button", { name: "Hide overlay" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset position" }));
    fireEvent.click(screen.getByRole("button", { name: "Turn off sample stats" }));
    await vi.waitFor(() => expect(bridge.calls).toHaveLength(3));
    expect(bridge.calls).toEqual([
      { command: "set_overlay_visible", args: { visible: false } },
      { command: "reset_overlay", args: {} },
      { command: "set_preview", args: { enabled: false } },
    ]);
    expect(run).toHaveBeenCalledTimes(3);
  });
});
