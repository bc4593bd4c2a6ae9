import { describe, expect, it, vi } from "vitest";
import { insideShell, invoke, listen, listenWhile } from "../../src/shell/bridge";
import { currentWindow } from "../../src/shell/current-window";
import { markWindowKind, windowKindFrom } from "../../src/boot/window-kind";
import { FakeBridge } from "./fake-bridge";

describe("telling the shell from a plain browser", () => {
  const fn = () => undefined;
  const cases: { name: string; bridge: unknown; inside: boolean }[] = [
    { name: "no bridge", bridge: undefined, inside: false },
    { name: "null", bridge: null, inside: false },
    { name: "an object without functions", bridge: { invoke: 1, listen: 2, unlisten: 3 }, inside: false },
    { name: "unlisten missing", bridge: { invoke: fn, listen: fn }, inside: false },
    { name: "a function in place of the object", bridge: fn, inside: false },
    { name: "the full bridge", bridge: { invoke: fn, listen: fn, unlisten: fn, window: { label: "main" } }, inside: true },
  ];
  it.each(cases)("$name", ({ bridge, inside }) => {
    window.__CORVANTIS__ = bridge;
    expect(insideShell()).toBe(inside);
  });
});

describe("bridge calls", () => {
  it("passes the core's sentence and the shell's own refusal through unchanged", async () => {
    new FakeBridge().on("set_preview", () => Promise.reject("Companion state is unavailable")).install();
    await expect(invoke("set_preview", { enabled: true })).rejects.toBe("Companion state is unavailable");
    await expect(invoke("plugin:window|close")).rejects.toBeInstanceOf(Error);
  });

  it("refuses outside the shell with an Error", async () => {
    await expect(invoke("get_state")).rejects.toBeInstanceOf(Error);
  });

  it("calls window operations on the current window and checks the answers of its queries", async () => {
    const bridge = new FakeBridge().on("plugin:window|is_maximized", () => "yes").on("plugin:window|is_focused", () => false).install();
    await expect(currentWindow.isFocused()).resolves.toBe(false);
    await expect(currentWindow.isMaximized()).rejects.toBeInstanceOf(Error);
    expect(bridge.calls.map((c) => c.command)).toEqual(["plugin:window|is_focused", "plugin:window|is_maximized"]);
  });

  it("hands parsed payloads to the handler and releases the subscription once", async () => {
    const bridge = new FakeBridge().install();
    const handler = vi.fn();
    const unlisten = await listen("overlay-hover", handler);
    bridge.emit("overlay-hover", true);
    unlisten();
    unlisten();
    await vi.waitFor(() => expect(bridge.unlistened).toEqual([1]));
    bridge.emit("overlay-hover", false);
    expect(handler.mock.calls).toEqual([[true]]);
  });

  it("drops focus notifications without a boolean payload", async () => {
    const bridge = new FakeBridge().install();
    const seen: boolean[] = [];
    await currentWindow.onFocusChanged((focused) => seen.push(focused));
    bridge.emit("window-focus", "yes");
    bridge.emit("window-focus", false);
    expect(seen).toEqual([false]);
  });

  it("releases at once a subscription that stood only after its owner went away", async () => {
    const bridge = new FakeBridge().install();
    const handler = vi.fn();
    await expect(listenWhile("companion-state", handler, () => false)).resolves.toBeUndefined();
    await vi.waitFor(() => expect(bridge.unlistened).toHaveLength(1));
  });
});

describe("window kind", () => {
  it.each([
    { search: "", kind: "main" },
    { search: "?window=overlay", kind: "overlay" },
    { search: "?window=Overlay", kind: "main" },
    { search: "?window=main", kind: "main" },
    { search: "?x=1&window=overlay", kind: "overlay" },
    { search: "?window=overlay2", kind: "main" },
  ])("$search gives $kind", ({ search, kind }) => {
    expect(windowKindFrom(search)).toBe(kind);
    markWindowKind(document.documentElement, windowKindFrom(search));
    expect(document.documentElement.getAttribute("data-window")).toBe(kind);
  });
});
