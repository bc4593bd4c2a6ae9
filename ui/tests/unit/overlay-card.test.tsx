import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildBadge, footerPatch, footerStatus } from "../../src/card/card-logic";
import { OverlayCard } from "../../src/card/OverlayCard";
import { SERVICE_HOST } from "../../src/config";
import { packSchema, placeholderPack, type ReferencePack } from "../../src/reference/pack-schema";
import { resolveReference } from "../../src/reference/resolve-reference";
import { defaultPreferences, type Preferences } from "../../src/state/preferences-schema";
import { initialState, type CompanionState, type LiveStats } from "../../src/state/snapshot-schema";
import { FakeBridge } from "./fake-bridge";
import { sampleSnapshot } from "./samples";

const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const packOf = (id: number): ReferencePack =>
  packSchema(SERVICE_HOST).parse(JSON.parse(readFileSync(join(FIXTURES, `${id}.json`), "utf8")));
const PACK = packOf(222);
const LIVE = sampleSnapshot().live as LiveStats;

function stateWith(overrides: Partial<CompanionState> = {}, prefs: Partial<Preferences> = {}): CompanionState {
  return { ...initialState(), ...overrides, preferences: { ...defaultPreferences(), ...prefs } };
}

const card = () => screen.getByRole("region", { name: "Game overlay" });

describe("card texts", () => {
  it.each([
    ["preview wins over live stats", { preview: true, live: LIVE }, "Sample stats"],
    ["live stats show the match clock", { live: LIVE }, "13:32"],
    ["champion select without stats", { client: { ...initialState().client, phase: "ChampSelect" } }, "Champion select"],
    ["anything else", { client: { ...initialState().client, phase: "Lobby" } }, "Standby"],
  ])("footer: %s", (_, overrides, expected) => {
    expect(footerStatus(stateWith(overrides as Partial<CompanionState>))).toBe(expected);
  });

  it("footer names the pack's patch, or its absence", () => {
    expect(footerPatch("14.23")).toBe("Reference · 14.23");
    expect(footerPatch(null)).toBe("No build pack");
  });

  it.each([
    [{ queueId: 2400, position: "ALL" }, "Mayhem"],
    [{ queueId: 450, position: "ALL" }, "ARAM"],
    [{ queueId: 420, position: "BOTTOM" }, "Bottom"],
    // A position without its own build shows the most played one, and that build's role.
    [{ queueId: 420, position: "TOP" }, "Bottom"],
  ] as const)("badge for %o is %s", (prefs, expected) => {
    expect(buildBadge(resolveReference(PACK, stateWith({}, prefs)))).toBe(expected);
  });

  it("badge without a build falls back to the shown position's label, or none", () => {
    const empty = placeholderPack(222);
    expect(buildBadge(resolveReference(empty, stateWith({}, { position: "UTILITY" })))).toBe("Support");
    expect(buildBadge(resolveReference(empty, stateWith({}, { position: "SOMEWHERE" })))).toBeUndefined();
  });
});

describe("overlay card", () => {
  it("shows the live figures, gold rounded down with digit grouping, and the build with nine skills", () => {
    render(<OverlayCard state={stateWith({ live: { ...LIVE, gold: 12345.9 } })} pack={PACK} embedded loading={false} />);
    const view = within(card());
    expect(view.getByText("K / D / A").parentElement!.textContent).toBe("K / D / A3 / 1 / 4");
    expect(view.getByText("CS / min").nextElementSibling!.textContent).toBe("8.3");
    expect(view.getByText("Gold").nextElementSibling!.textContent).toBe((12345).toLocaleString());
    expect(view.getByText("Jinx")).toBeTruthy();
    expect(view.getByText("Common core")).toBeTruthy();
    const keys = card().querySelectorAll(".skill-key");
    expect(keys).toHaveLength(9);
    expect(PACK.builds[0]!.skills.length).toBe(18);
    expect(keys[0]!.getAttribute("data-tooltip")).toBe(`Level 1: ${PACK.builds[0]!.skills[0]}`);
    const ultimate = [...keys].findIndex((k) => k.textContent === "R");
    expect(keys[ultimate]!.classList.contains("is-ultimate")).toBe(true);
    expect(card().querySelector(".status-pill")!.className).toBe("status-pill active");
    expect(card().querySelector(".overlay-footer")!.textContent).toContain("Reference · 14.23");
  });

  it("without stats shows the standby row and an inactive pill", () => {
    render(<OverlayCard state={stateWith()} pack={PACK} embedded loading={false} />);
    const standby = card().querySelector(".overlay-standby")!;
    expect(standby.textContent).toBe("Ready when you areYour stats appear when a match starts.");
    expect(card().querySelector(".status-pill")!.className).toBe("status-pill");
    expect(card().querySelector(".overlay-footer")!.textContent).toContain("Standby");
  });

  it("previewing shows the sample stats and says so", () => {
    render(<OverlayCard state={stateWith({ preview: true, client: { ...initialState().client, phase: "ChampSelect" } })} pack={PACK} embedded loading={false} />);
    expect(within(card()).getByText("CS / min").nextElementSibling!.textContent).toBe("8.0");
    expect(within(card()).getByText("Sample stats")).toBeTruthy();
  });

  it("a build without skills has no skill row; a build-less selection shows the message", () => {
    const noSkills = { ...PACK, builds: PACK.builds.map((b) => ({ ...b, skills: [] })) };
    const { rerender } = render(<OverlayCard state={stateWith()} pack={noSkills} embedded loading={false} />);
    expect(screen.queryByText("Skill order")).toBeNull();
    expect(screen.getByText("Common core")).toBeTruthy();
    rerender(<OverlayCard state={stateWith()} pack={placeholderPack(222)} embedded loading={false} />);
    expect(screen.getByText("No collected build for this selection yet.")).toBeTruthy();
    expect(screen.getByText("Build reference")).toBeTruthy();
    expect(screen.getByText("No build pack")).toBeTruthy();
  });

  it("loading shows the two-bar placeholder, also in Mayhem; hidden panels say so", () => {
    const { rerender } = render(<OverlayCard state={stateWith({}, { queueId: 2400, position: "ALL" })} pack={PACK} embedded loading />);
    expect(screen.queryByRole("region", { name: "Augment comparison" })).toBeNull();
    rerender(<OverlayCard state={stateWith()} pack={PACK} embedded loading />);
    const placeholder = () => screen.getByRole("status", { name: "Loading build reference" });
    expect(placeholder().querySelectorAll(".skeleton-bar")).toHaveLength(2);
    expect(placeholder().className).toBe("reference-skeleton");
    rerender(<OverlayCard state={stateWith()} pack={PACK} embedded loading failed />);
    expect(placeholder().className).toBe("reference-skeleton is-resting");
    rerender(<OverlayCard state={stateWith({}, { showBuild: false, showStats: false, showLogo: false })} pack={PACK} embedded loading={false} />);
    expect(screen.getByText("Panels are hidden. Turn them on in Settings.")).toBeTruthy();
    expect(card().querySelector(".overlay-header")!.className).toBe("overlay-header without-branding");
    expect(card().querySelector(".overlay-wordmark")).toBeNull();
  });

  it("embedded, it has no lock button, listens to nothing and reports nothing", async () => {
    const bridge = new FakeBridge("main").install();
    render(<OverlayCard state={stateWith({ editing: true })} pack={PACK} embedded loading={false} />);
    expect(screen.queryByRole("button")).toBeNull();
    fireEvent.pointerDown(card().querySelector(".overlay-header")!, { button: 0 });
    await act(async () => undefined);
    expect(bridge.calls).toEqual([]);
    expect(card().classList.contains("is-editing")).toBe(true);
  });
});

describe("overlay card in the overlay window", () => {
  afterEach(() => vi.restoreAllMocks());
  const boxes = new Map<string, DOMRect>([
    ["overlay-card", new DOMRect(10, 10, 336, 300)],
    ["overlay-lock", new DOMRect(312, 18, 24, 24)],
  ]);

  function install() {
    const bridge = new FakeBridge("overlay")
      .on("set_overlay_regions", () => null)
      .on("toggle_edit", () => null)
      .on("plugin:window|start_dragging", () => null)
      .install();
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const name = [...this.classList].find((c) => boxes.has(c));
      return name ? boxes.get(name)! : new DOMRect();
    });
    return bridge;
  }

  it("the lock button's label and tooltip follow edit mode; a press toggles, a failure goes to the handler", async () => {
    const bridge = install();
    const onError = vi.fn();
    const { rerender } = render(<OverlayCard state={stateWith()} pack={PACK} embedded={false} loading={false} onError={onError} />);
    const lock = screen.getByRole("button", { name: "Unlock overlay" });
    expect(lock.getAttribute("data-tooltip")).toBe("Unlock and drag");
    fireEvent.click(lock);
    await waitFor(() => expect(bridge.commands("toggle_edit")).toHaveLength(1));
    rerender(<OverlayCard state={stateWith({ editing: true })} pack={PACK} embedded={false} loading={false} onError={onError} />);
    expect(screen.getByRole("button", { name: "Lock overlay" }).getAttribute("data-tooltip")).toBe("Lock overlay");
    bridge.on("toggle_edit", () => Promise.reject("Overlay unavailable"));
    fireEvent.click(screen.getByRole("button", { name: "Lock overlay" }));
    await waitFor(() => expect(onError).toHaveBeenCalledWith("Overlay unavailable"));
  });

  it("reports the drawn boxes after mount and again on a scale, edit-mode or size change", async () => {
    let resized: (() => void) | undefined;
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: ResizeObserverCallback) {}
        observe() {
          let height = 300;
          resized = () => this.callback([{ contentRect: { width: 336, height: height-- } } as ResizeObserverEntry], this as never);
          resized();
        }
        disconnect() {}
      },
    );
    const bridge = install();
    const onError = vi.fn();
    const view = (state: CompanionState) => <OverlayCard state={state} pack={PACK} embedded={false} loading={false} onError={onError} />;
    const { rerender } = render(view(stateWith()));
    // Once after mount and once for the observer's first notice.
    await waitFor(() => expect(bridge.commands("set_overlay_regions")).toHaveLength(2));
    const drawn = { regions: { panel: { x: 10, y: 10, width: 336, height: 300 }, lock: { x: 312, y: 18, width: 24, height: 24 } } };
    expect(bridge.commands("set_overlay_regions")).toEqual([drawn, drawn]);
    rerender(view(stateWith({}, { opacity: 0.7 })));
    await act(async () => undefined);
    expect(bridge.commands("set_overlay_regions")).toHaveLength(2);
    rerender(view(stateWith({}, { opacity: 0.7, scale: 1.3 })));
    await waitFor(() => expect(bridge.commands("set_overlay_regions")).toHaveLength(3));
    rerender(view(stateWith({ editing: true }, { opacity: 0.7, scale: 1.3 })));
    await waitFor(() => expect(bridge.commands("set_overlay_regions")).toHaveLength(4));
    act(() => resized!());
    await waitFor(() => expect(bridge.commands("set_overlay_regions")).toHaveLength(5));
    expect(card().style.transform).toBe("scale(1.3)");
    expect(card().style.backgroundColor).toBe("rgba(14, 18, 17, 0.7)");
    bridge.on("set_overlay_regions", () => Promise.reject(new Error("Invalid overlay bounds")));
    rerender(view(stateWith({ editing: false }, { opacity: 0.7, scale: 1.3 })));
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
  });

  it("reports a card that grew before the observer's first notice, and no notice of the size last reported", async () => {
    // As in a window not yet shown: the observer says nothing until the card has grown.
    let notify: ((height: number) => void) | undefined;
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: ResizeObserverCallback) {}
        observe() {
          notify = (height) => this.callback([{ contentRect: { width: 334, height } } as ResizeObserverEntry], this as never);
        }
        disconnect() {}
      },
    );
    const bridge = install();
    render(<OverlayCard state={stateWith()} pack={PACK} embedded={false} loading={false} />);
    await waitFor(() => expect(bridge.commands("set_overlay_regions")).toHaveLength(1));
    const panels = () => bridge.commands("set_overlay_regions").map((a) => (a.regions as { panel: { height: number } }).panel.height);
    boxes.set("overlay-card", new DOMRect(10, 10, 336, 420));
    try {
      act(() => notify!(418));
      await waitFor(() => expect(panels()).toEqual([300, 420]));
      act(() => notify!(418));
      await act(async () => undefined);
      expect(panels()).toEqual([300, 420]);
      boxes.set("overlay-card", new DOMRect(10, 10, 336, 380));
      act(() => notify!(378));
      await waitFor(() => expect(panels()).toEqual([300, 420, 380]));
    } finally {
      boxes.set("overlay-card", new DOMRect(10, 10, 336, 300));
    }
  });

  it("the core's hover flag marks the card; other payloads change nothing", async () => {
    const bridge = install();
    render(<OverlayCard state={stateWith()} pack={PACK} embedded={false} loading={false} />);
    await waitFor(() => expect(bridge.listenerCount("overlay-hover")).toBe(1));
    act(() => bridge.emit("overlay-hover", true));
    expect(card().classList.contains("is-hovered")).toBe(true);
    act(() => bridge.emit("overlay-hover", "no"));
    expect(card().classList.contains("is-hovered")).toBe(true);
    act(() => bridge.emit("overlay-hover", false));
    expect(card().classList.contains("is-hovered")).toBe(false);
  });

  it("a primary press on the header drags only while editing and never from a button", async () => {
    const bridge = install();
    const onError = vi.fn();
    const view = (editing: boolean) => <OverlayCard state={stateWith({ editing })} pack={PACK} embedded={false} loading={false} onError={onError} />;
    const { rerender } = render(view(false));
    const header = () => card().querySelector(".overlay-header")!;
    const drags = () => bridge.commands("plugin:window|start_dragging").length;
    fireEvent.pointerDown(header(), { button: 0 });
    rerender(view(true));
    fireEvent.pointerDown(screen.getByRole("button", { name: "Lock overlay" }), { button: 0 });
    fireEvent.pointerDown(header(), { button: 2 });
    await act(async () => undefined);
    expect(drags()).toBe(0);
    fireEvent.pointerDown(card().querySelector(".overlay-wordmark")!, { button: 0 });
    await waitFor(() => expect(drags()).toBe(1));
    bridge.on("plugin:window|start_dragging", () => Promise.reject(new Error("refused")));
    fireEvent.pointerDown(header(), { button: 0 });
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
  });
});

describe("the card's augment part in the Mayhem mode", () => {
  const mayhem = { queueId: 2400, position: "ALL" } as const;
  const comparison = () => within(card()).getByRole("region", { name: "Augment comparison" });
  const chosenNames = () => [...card().querySelectorAll(".augment-choice .augment-name")].map((e) => e.textContent);

  function install() {
    return new FakeBridge("overlay")
      .on("set_overlay_regions", () => null)
      .on("set_augment_choices", () => null)
      .install();
  }

  it.each([
    ["embedded while editing", true, true, false],
    ["in the overlay window outside edit mode", false, false, false],
    ["in the overlay window while editing", false, true, true],
  ])("%s the compact comparison is interactive: %s", (_, embedded, editing, interactive) => {
    install();
    render(
      <OverlayCard
        state={stateWith({ editing }, { ...mayhem, hotkeys: { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Alt+Shift+M" } })}
        pack={PACK}
        embedded={embedded}
        loading={false}
      />,
    );
    expect(comparison().className).toBe("augment-comparison compact");
    expect(within(card()).queryByText("Common core")).toBeNull();
    expect(within(comparison()).queryByRole("textbox", { name: "Search augments" }) !== null).toBe(interactive);
    // Outside edit mode the hint names the stored shortcut that opens it.
    expect(within(comparison()).queryByText("Use Alt + Shift + M to compare your offer.") !== null).toBe(!interactive);
  });

  it("outside edit mode shows the chosen augments best tier first, without remove buttons", () => {
    install();
    render(<OverlayCard state={stateWith({ augmentChoices: ["mayhem-102", "mayhem-101"] }, mayhem)} pack={PACK} embedded={false} loading={false} />);
    expect(chosenNames()).toEqual(["Quantum Volley", "Steady Hands"]);
    expect(within(comparison()).queryByRole("button")).toBeNull();
  });

  it("while editing a choice goes to the core and its failure to the card's error handler", async () => {
    const bridge = install();
    const onError = vi.fn();
    render(<OverlayCard state={stateWith({ editing: true }, mayhem)} pack={PACK} embedded={false} loading={false} onError={onError} />);
    await act(async () => fireEvent.click(within(comparison()).getByRole("button", { name: /Arcane Echo/ })));
    expect(bridge.commands("set_augment_choices")).toEqual([{ ids: ["mayhem-104"] }]);
    bridge.on("set_augment_choices", () => Promise.reject("Companion state is unavailable"));
    await act(async () => fireEvent.click(within(comparison()).getByRole("button", { name: /Spare Parts/ })));
    expect(onError).toHaveBeenCalledWith("Companion state is unavailable");
  });

  it("compares for the champion shown, which follows the selection, not the stored one", () => {
    const selection = { championId: 222, position: "", locked: true, selected: true, sessionId: 4821 };
    const client = { connected: true, phase: "ChampSelect", queueId: 2400, gameMode: "KIWI", mapId: 12, selection };
    const { rerender } = render(
      <OverlayCard state={stateWith({ client }, { championId: 51, queueId: 420, position: "BOTTOM" })} pack={PACK} embedded loading={false} />,
    );
    expect(within(card()).getByText("Mayhem")).toBeTruthy();
    expect(comparison().textContent).toContain("Augment guide");
    rerender(<OverlayCard state={stateWith({}, { ...mayhem, championId: 51 })} pack={PACK} embedded loading={false} />);
    expect(within(card()).getByText("Mayhem guidance is not available for this champion yet.")).toBeTruthy();
  });
});
