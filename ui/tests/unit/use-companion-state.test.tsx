import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { CONNECTION_ERROR, SAVE_ERROR, useCompanionState } from "../../src/state/use-companion-state";
import { deferred, FakeBridge } from "./fake-bridge";
import { sampleSnapshot } from "./samples";

const snapshot = (revision: number, extra: Record<string, unknown> = {}) => sampleSnapshot({ revision, ...extra });

async function mountWithHeldGetState() {
  const answer = deferred<unknown>();
  const bridge = new FakeBridge().on("get_state", () => answer.promise).install();
  const hook = renderHook(() => useCompanionState());
  await waitFor(() => expect(bridge.commands("get_state")).toHaveLength(1));
  return { bridge, answer, hook };
}

describe("companion state hook inside the shell", () => {
  it("starts from the initial state and takes the get_state answer", async () => {
    const bridge = new FakeBridge().on("get_state", () => snapshot(3)).install();
    const { result } = renderHook(() => useCompanionState());
    expect(result.current.state.revision).toBe(0);
    expect(result.current.state.connection).toBe("waiting");
    await waitFor(() => expect(result.current.state.revision).toBe(3));
    expect(bridge.listenerCount("companion-state")).toBe(1);
    expect(result.current.error).toBeUndefined();
  });

  it("keeps the newer event when the get_state answer arrives after it with a lower revision", async () => {
    const { bridge, answer, hook } = await mountWithHeldGetState();
    act(() => bridge.emit("companion-state", snapshot(5, { visible: false })));
    expect(hook.result.current.state.revision).toBe(5);
    await act(async () => answer.resolve(snapshot(4)));
    expect(hook.result.current.state.revision).toBe(5);
    expect(hook.result.current.state.visible).toBe(false);
  });

  it("replaces the get_state answer with a later event of a higher or equal revision, never a lower one", async () => {
    const { bridge, answer, hook } = await mountWithHeldGetState();
    await act(async () => answer.resolve(snapshot(7)));
    expect(hook.result.current.state.revision).toBe(7);

    act(() => bridge.emit("companion-state", snapshot(6, { editing: true })));
    expect(hook.result.current.state.revision).toBe(7);
    expect(hook.result.current.state.editing).toBe(false);

    act(() => bridge.emit("companion-state", snapshot(7, { editing: true })));
    expect(hook.result.current.state.editing).toBe(true);

    act(() => bridge.emit("companion-state", snapshot(8, { editing: false })));
    expect(hook.result.current.state.revision).toBe(8);
  });

  it("keeps the held members that a newer snapshot leaves equal, and takes the changed ones", async () => {
    const bridge = new FakeBridge().on("get_state", () => snapshot(2)).install();
    const { result } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.state.revision).toBe(2));
    const first = result.current.state;

    act(() => bridge.emit("companion-state", snapshot(3, { visible: false })));
    const second = result.current.state;
    expect(second.revision).toBe(3);
    expect(second.visible).toBe(false);
    expect(second.live).toBe(first.live);
    expect(second.preferences).toBe(first.preferences);
    expect(second.client).toBe(first.client);
    expect(second.augmentChoices).toBe(first.augmentChoices);

    const live = { ...(snapshot(4).live as Record<string, unknown>), gold: 2612.5 };
    act(() => bridge.emit("companion-state", snapshot(4, { visible: false, live })));
    const third = result.current.state;
    expect(third.live).not.toBe(second.live);
    expect(third.live?.gold).toBe(2612.5);
    expect(third.preferences).toBe(first.preferences);

    act(() => bridge.emit("companion-state", snapshot(5, { visible: false, live: null })));
    expect(result.current.state.live).toBeNull();
  });

  it("ignores an event that fails the check", async () => {
    const bridge = new FakeBridge().on("get_state", () => snapshot(2)).install();
    const { result } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.state.revision).toBe(2));
    const broken = snapshot(9) as any;
    broken.live.gold = null;
    act(() => bridge.emit("companion-state", broken));
    expect(result.current.state.revision).toBe(2);
    expect(result.current.error).toBeUndefined();
  });

  const startFailures = [
    { name: "get_state fails", setup: (b: FakeBridge) => b.on("get_state", () => Promise.reject("Companion state is unavailable")) },
    { name: "get_state answers a snapshot that fails the check", setup: (b: FakeBridge) => b.on("get_state", () => snapshot(1, { connection: "online" })) },
    {
      name: "the subscription fails",
      setup: (b: FakeBridge) => {
        b.on("get_state", () => snapshot(1));
        b.listenGate = () => Promise.reject(new Error("not granted"));
      },
    },
  ];
  it.each(startFailures)("sets the connection error when $name", async ({ setup }) => {
    const bridge = new FakeBridge();
    setup(bridge);
    bridge.install();
    const { result } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.error).toBe(CONNECTION_ERROR));
    expect(result.current.state.revision).toBe(0);
  });

  it("releases a subscription that completes after unmount and never asks for the state", async () => {
    const gate = deferred<void>();
    const bridge = new FakeBridge().on("get_state", () => snapshot(1)).install();
    bridge.listenGate = () => gate.promise;
    const { unmount } = renderHook(() => useCompanionState());
    unmount();
    await act(async () => gate.resolve());
    await waitFor(() => expect(bridge.unlistened).toHaveLength(1));
    expect(bridge.listenerCount("companion-state")).toBe(0);
    expect(bridge.commands("get_state")).toHaveLength(0);
  });

  it("releases the subscription on unmount", async () => {
    const bridge = new FakeBridge().on("get_state", () => snapshot(1)).install();
    const { result, unmount } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.state.revision).toBe(1));
    unmount();
    await waitFor(() => expect(bridge.listenerCount("companion-state")).toBe(0));
  });
});

describe("guarded run", () => {
  it("sets the one page error when an action fails, whatever the reason, and clears it on the next run", async () => {
    new FakeBridge().on("get_state", () => snapshot(1)).install();
    const { result } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.state.revision).toBe(1));

    await act(() => result.current.run(() => Promise.reject("Companion state is unavailable")));
    expect(result.current.error).toBe(SAVE_ERROR);

    let ran = false;
    const pending = deferred<void>();
    let finished: Promise<void> | undefined;
    act(() => {
      finished = result.current.run(async () => {
        ran = true;
        await pending.promise;
      });
    });
    // Cleared as soon as the next action starts, before it ends.
    expect(result.current.error).toBeUndefined();
    await act(async () => {
      pending.resolve();
      await finished;
    });
    expect(ran).toBe(true);
    expect(result.current.error).toBeUndefined();

    await act(() =>
      result.current.run(() => {
        throw new Error("thrown at once");
      }),
    );
    expect(result.current.error).toBe(SAVE_ERROR);
  });

  it("replaces the connection error", async () => {
    new FakeBridge().on("get_state", () => Promise.reject(new Error("down"))).install();
    const { result } = renderHook(() => useCompanionState());
    await waitFor(() => expect(result.current.error).toBe(CONNECTION_ERROR));
    await act(() => result.current.run(async () => undefined));
    expect(result.current.error).toBeUndefined();
  });
});

describe("companion state hook outside the shell", () => {
  it("follows the browser preview's state", async () => {
    const { browserPreview } = await import("../../src/preview/browser-preview");
    const { result } = renderHook(() => useCompanionState());
    const before = result.current.state;
    expect(before).toBe(browserPreview().current());
    await act(() => browserPreview().send("toggle_edit"));
    expect(result.current.state.revision).toBe(before.revision + 1);
    expect(result.current.state.editing).toBe(!before.editing);
  });
});
