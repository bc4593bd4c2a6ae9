import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { augmentGuideEntries, passesFilter, toggledChoices } from "../../src/augments/augment-logic";
import { AugmentComparison } from "../../src/augments/AugmentComparison";
import { SERVICE_HOST } from "../../src/config";
import { packSchema, placeholderPack, type ReferencePack } from "../../src/reference/pack-schema";
import { initialState, type CompanionState } from "../../src/state/snapshot-schema";
import { TOOLTIP_DELAY_MS, TooltipLayer } from "../../src/tooltip/TooltipLayer";
import { FakeBridge } from "./fake-bridge";

const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const jinx = (): ReferencePack => packSchema(SERVICE_HOST).parse(JSON.parse(readFileSync(join(FIXTURES, "222.json"), "utf8")));

function setup(choices: string[], props: { compact?: boolean; interactive?: boolean } = {}) {
  const bridge = new FakeBridge().on("set_augment_choices", () => null).install();
  const onError = vi.fn();
  const state: CompanionState = { ...initialState(), augmentChoices: choices };
  const view = render(<AugmentComparison pack={jinx()} championId={222} state={state} onError={onError} {...props} />);
  return { ...view, bridge, onError };
}

const names = (root: ParentNode, selector: string) =>
  [...root.querySelectorAll(`${selector} .augment-name`)].map((e) => e.textContent);

describe("augment guide entries", () => {
  it("orders by tier, then by name, and drops ids the augment list does not know", () => {
    expect(augmentGuideEntries(jinx(), 222).map((e) => [e.name, e.tier])).toEqual([
      ["Quantum Volley", "S+"],
      ["Arcane Echo", "A"],
      ["Steady Hands", "A"],
      ["Spare Parts", "C"],
    ]);
  });

  it("gives nothing without mayhem or without a guide for the champion", () => {
    expect(augmentGuideEntries(placeholderPack(222), 222)).toEqual([]);
    expect(augmentGuideEntries(jinx(), 51)).toEqual([]);
  });

  it("filters by rarity and by the trimmed search in any case", () => {
    const entries = augmentGuideEntries(jinx(), 222);
    expect(entries.filter((e) => passesFilter(e, "  ECHO ", "all")).map((e) => e.name)).toEqual(["Arcane Echo"]);
    expect(entries.filter((e) => passesFilter(e, "", "gold")).map((e) => e.name)).toEqual(["Arcane Echo", "Steady Hands"]);
    expect(entries.filter((e) => passesFilter(e, "echo", "silver"))).toEqual([]);
  });

  it("adds and removes a choice and never makes a fourth", () => {
    expect(toggledChoices(["mayhem-1"], "mayhem-2")).toEqual(["mayhem-1", "mayhem-2"]);
    expect(toggledChoices(["mayhem-1", "mayhem-2"], "mayhem-1")).toEqual(["mayhem-2"]);
    expect(toggledChoices(["mayhem-1", "mayhem-2", "mayhem-3"], "mayhem-4")).toBeUndefined();
    expect(toggledChoices(["mayhem-1", "mayhem-2", "mayhem-3"], "mayhem-3")).toEqual(["mayhem-1", "mayhem-2"]);
  });
});

describe("augment comparison", () => {
  it("without a guide for the champion shows only the notice", () => {
    render(<AugmentComparison pack={jinx()} championId={51} state={initialState()} onError={() => undefined} />);
    expect(screen.getByText("Mayhem guidance is not available for this champion yet.")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Augment comparison" })).toBeNull();
  });

  it("choosing sends the appended list and changes nothing until the next snapshot", async () => {
    const { bridge, container } = setup(["mayhem-102"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Quantum Volley/ })));
    expect(bridge.commands("set_augment_choices")).toEqual([{ ids: ["mayhem-102", "mayhem-101"] }]);
    expect(names(container, ".augment-choice")).toEqual(["Steady Hands"]);
  });

  it("shows the chosen in guide order with the top tier marked, and removes one", async () => {
    const { bridge, container } = setup(["mayhem-103", "mayhem-104", "mayhem-102"]);
    expect(names(container, ".augment-choice")).toEqual(["Arcane Echo", "Steady Hands", "Spare Parts"]);
    expect([...container.querySelectorAll(".augment-choice.recommended")]).toHaveLength(2);
    expect(screen.getByRole("heading").textContent).toContain("Your comparison");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove Arcane Echo" })));
    expect(bridge.commands("set_augment_choices")).toEqual([{ ids: ["mayhem-103", "mayhem-102"] }]);
  });

  it("with three chosen disables every other result and sends no fourth", async () => {
    const { bridge } = setup(["mayhem-101", "mayhem-102", "mayhem-103"]);
    const results = within(screen.getByRole("group", { name: "Available augments" }));
    const echo = results.getByRole("button", { name: /Arcane Echo/ }) as HTMLButtonElement;
    expect(echo.disabled).toBe(true);
    expect((results.getByRole("button", { name: /Steady Hands/ }) as HTMLButtonElement).disabled).toBe(false);
    await act(async () => fireEvent.click(echo));
    expect(bridge.commands("set_augment_choices")).toEqual([]);
  });

  it("shows Clear for stored choices the shown guide does not list", async () => {
    const { bridge, container } = setup(["mayhem-199", "mayhem-500"]);
    expect(container.querySelector(".augment-choice")).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Clear" })));
    expect(bridge.commands("set_augment_choices")).toEqual([{ ids: [] }]);
  });

  it("a result's summary is shown by the pages' tooltip layer, not as a native tooltip", () => {
    vi.useFakeTimers();
    try {
      new FakeBridge().install();
      render(
        <>
          <TooltipLayer />
          <AugmentComparison pack={jinx()} championId={222} state={initialState()} onError={() => undefined} />
        </>,
      );
      const volley = screen.getByRole("button", { name: /Quantum Volley/ });
      expect(volley.getAttribute("title")).toBeNull();
      fireEvent.pointerOver(within(volley).getByText("Quantum Volley"));
      act(() => vi.advanceTimersByTime(TOOLTIP_DELAY_MS));
      expect(screen.getByRole("tooltip").textContent).toBe("Basic attacks split into three bolts that each deal reduced damage.");
    } finally {
      vi.useRealTimers();
    }
  });

  it("filters the results and says when none match", () => {
    const { container } = setup([]);
    fireEvent.click(screen.getByRole("button", { name: "Gold" }));
    expect(names(container, ".augment-result")).toEqual(["Arcane Echo", "Steady Hands"]);
    fireEvent.change(screen.getByRole("textbox", { name: "Search augments" }), { target: { value: "volley" } });
    expect(screen.getByText("No augments match your search.")).toBeTruthy();
  });

  it("not interactive, shows the hint with the stored shortcut and no controls", () => {
    setup([], { interactive: false, compact: true });
    expect(screen.getByText("Use Ctrl + Shift + A to compare your offer.")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Available augments" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    expect(screen.getByText(/Patch 14\.23\. Consider your build and team\./)).toBeTruthy();
  });

  it("passes a failed choice to the error handler", async () => {
    const { bridge, onError } = setup([]);
    bridge.on("set_augment_choices", () => {
      throw "refused";
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Spare Parts/ })));
    expect(onError).toHaveBeenCalledWith("refused");
  });
});
