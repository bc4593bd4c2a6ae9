import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { inGame } from "../../src/updates/in-game";
import { UpdatesControl } from "../../src/updates/UpdatesControl";
import { CHECK_EVERY_MS, CHECK_FAILED, FIRST_CHECK_MS, INSTALL_FAILED, UP_TO_DATE, useUpdates, type UpdatesHook } from "../../src/updates/use-updates";
import { initialState, type CompanionState } from "../../src/state/snapshot-schema";
import { deferred, FakeBridge } from "./fake-bridge";

const flush = () => act(async () => undefined);

describe("in game", () => {
  const cases: { phase: string; connection: CompanionState["connection"]; expected: boolean }[] = [
    { phase: "", connection: "waiting", expected: false },
    { phase: "Lobby", connection: "waiting", expected: false },
    { phase: "EndOfGame", connection: "waiting", expected: false },
    { phase: "ChampSelect", connection: "waiting", expected: true },
    { phase: "GameStart", connection: "waiting", expected: true },
    { phase: "InProgress", connection: "unavailable", expected: true },
    { phase: "Reconnect", connection: "waiting", expected: true },
    { phase: "", connection: "live", expected: true },
  ];
  it.each(cases)("phase '$phase' with $connection gives $expected", ({ phase, connection, expected }) => {
    const state = initialState();
    expect(inGame({ ...state, connection, client: { ...state.client, phase } })).toBe(expected);
  });
});

describe("updates hook", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("checks quietly 5 s after mount, then at 6 h and 12 h counted from mount", async () => {
    const bridge = new FakeBridge().on("check_update", () => null).install();
    const { result } = renderHook(() => useUpdates(true));
    await act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS - 1));
    expect(bridge.commands("check_update")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(bridge.commands("check_update")).toHaveLength(1);
    expect(result.current.message).toBe("");
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS - FIRST_CHECK_MS - 1));
    expect(bridge.commands("check_update")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(bridge.commands("check_update")).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(bridge.commands("check_update")).toHaveLength(3);
  });

  it("never checks outside the shell or when not enabled", async () => {
    const { result } = renderHook(() => useUpdates(true));
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    await act(async () => result.current.check());
    expect(result.current.busy).toBe("none");
    const bridge = new FakeBridge().on("check_update", () => null).install();
    renderHook(() => useUpdates(false));
    await act(async () => vi.advanceTimersByTime(CHECK_EVERY_MS));
    expect(bridge.calls).toEqual([]);
  });

  it("clamps the progress to 0..100 and ignores what is not a number", async () => {
    const bridge = new FakeBridge().install();
    const { result } = renderHook(() => useUpdates(true));
    await flush();
    const cases: [unknown, number][] = [[42, 42], [130, 100], [-5, 0], ["50", 0], [Number.NaN, 0], [7.5, 7.5]];
    for (const [payload, expected] of cases) {
      await act(async () => bridge.emit("update-progress", payload));
      expect(result.current.progress, String(payload)).toBe(expected);
    }
  });

  it("runs one check at a time; a quiet failure leaves the message and the update alone", async () => {
    const answer = deferred<unknown>();
    const bridge = new FakeBridge().on("check_update", () => answer.promise).install();
    const { result } = renderHook(() => useUpdates(true));
    await act(async () => vi.advanceTimersByTime(FIRST_CHECK_MS));
    await act(async () => result.current.check());
    expect(bridge.commands("check_update")).toHaveLength(1);
    await act(async () => answer.resolve({ version: "0.2.0", notes: "Faster." }));
    expect(result.current.available).toEqual({ version: "0.2.0", notes: "Faster." });
    expect(result.current.message).toBe("");
    bridge.on("check_update", () => {
      throw new Error("offline");
    });
    await act(async () => result.current.check(true));
    expect(result.current.available).toEqual({ version: "0.2.0", notes: "Faster." });
    expect(result.current.message).toBe("");
    await act(async () => result.current.check());
    expect(result.current.message).toBe(CHECK_FAILED);
    bridge.on("check_update", () => ({ version: 3 }));
    await act(async () => result.current.check());
    expect(result.current.message).toBe(CHECK_FAILED);
    bridge.on("check_update", () => null);
    await act(async () => result.current.check());
    expect(result.current.message).toBe(UP_TO_DATE);
    expect(result.current.available).toBeNull();
  });

  const installs: { name: string; reason: unknown; shown: string }[] = [
    { name: "the core's sentence", reason: "Finish your game before updating.", shown: "Finish your game before updating." },
    { name: "the fallback", reason: new Error("x"), shown: INSTALL_FAILED },
  ];
  it.each(installs)("a failed install shows $name", async ({ reason, shown }) => {
    new FakeBridge()
      .on("install_update", () => {
        throw reason;
      })
      .install();
    const { result } = renderHook(() => useUpdates(true));
    await act(async () => result.current.install());
    expect(result.current.message).toBe(shown);
    expect(result.current.busy).toBe("none");
  });
});

function hook(overrides: Partial<UpdatesHook> = {}): UpdatesHook {
  return { available: null, busy: "none", progress: 0, message: "", check: vi.fn(async () => undefined), install: vi.fn(async () => undefined), ...overrides };
}

describe("updates control", () => {
  const champSelect = (): CompanionState => ({ ...initialState(), client: { ...initialState().client, phase: "ChampSelect" } });

  it("outside the shell shows only the version", () => {
    const { container } = render(<UpdatesControl updates={hook()} state={initialState()} version="0.1.4" inside={false} />);
    expect(container.textContent).toBe("v0.1.4");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("opening with no known update starts a check that is not quiet; Escape and a press outside close it", () => {
    const updates = hook({ busy: "check" });
    render(<UpdatesControl updates={updates} state={initialState()} version="0.1.4" inside />);
    const button = screen.getByRole("button", { name: "Check for updates" });
    fireEvent.click(button);
    expect(updates.check).toHaveBeenCalledWith();
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("region", { name: "App updates" }).textContent).toContain("Checking for updates…");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("region", { name: "App updates" })).toBeNull();
    fireEvent.click(button);
    fireEvent.pointerDown(screen.getByRole("region", { name: "App updates" }));
    expect(screen.queryByRole("region", { name: "App updates" })).not.toBeNull();
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("region", { name: "App updates" })).toBeNull();
  });

  it("in champion select with an update, disables the install and says to install after the game", () => {
    const updates = hook({ available: { version: "0.2.0", notes: "Line one\nLine two" } });
    render(<UpdatesControl updates={updates} state={champSelect()} version="0.1.4" inside />);
    const button = screen.getByRole("button", { name: "Update available" });
    // The pages' own tooltip layer, not the native one.
    expect(button.getAttribute("data-tooltip")).toBe("Version 0.2.0 available");
    expect(button.getAttribute("title")).toBeNull();
    fireEvent.click(button);
    expect(updates.check).not.toHaveBeenCalled();
    expect(screen.getByText("Version 0.2.0 is ready.")).toBeTruthy();
    expect(screen.getByText("What’s new")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Update and restart" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Install after your game.")).toBeTruthy();
  });

  it("out of a game installs, and shows the download progress while installing", () => {
    const updates = hook({ available: { version: "0.2.0", notes: null } });
    const view = render(<UpdatesControl updates={updates} state={initialState()} version="0.1.4" inside />);
    fireEvent.click(screen.getByRole("button", { name: "Update available" }));
    expect(screen.queryByText("What’s new")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    expect(updates.install).toHaveBeenCalled();
    view.rerender(<UpdatesControl updates={{ ...updates, busy: "install", progress: 37, message: "" }} state={initialState()} version="0.1.4" inside />);
    expect((screen.getByRole("button", { name: "Downloading · 37%" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText("Install after your game.")).toBeNull();
  });
});
