import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SERVICE_HOST } from "../../src/config";
import { useChampionPicker } from "../../src/layout/use-champion-picker";
import { OverviewPage } from "../../src/overview/OverviewPage";
import { packSchema, placeholderPack, type ReferenceItem, type ReferencePack } from "../../src/reference/pack-schema";
import type { PreferencesPatch } from "../../src/state/preferences-schema";
import { initialState, type CompanionState } from "../../src/state/snapshot-schema";

const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const packOf = (id: number): ReferencePack =>
  packSchema(SERVICE_HOST).parse(JSON.parse(readFileSync(join(FIXTURES, `${id}.json`), "utf8")));

interface Setup {
  state?: Partial<CompanionState>;
  pack?: ReferencePack;
  loading?: boolean;
  error?: boolean;
}

function setup({ state = {}, pack = packOf(222), loading = false, error = false }: Setup = {}) {
  const onChange = vi.fn<(change: PreferencesPatch) => void>();
  const onCustomize = vi.fn();
  const retry = vi.fn();
  const full: CompanionState = { ...initialState(), ...state };
  function Page({ pack: shownPack }: { pack: ReferencePack }) {
    const picker = useChampionPicker();
    return (
      <OverviewPage
        state={full}
        pack={shownPack}
        reference={{ loading, error, retry }}
        picker={picker}
        loadoutStatus=""
        inside={false}
        onChange={onChange}
        onCustomize={onCustomize}
      />
    );
  }
  const view = render(<Page pack={pack} />);
  const rerender = (next: ReferencePack) => view.rerender(<Page pack={next} />);
  return { ...view, rerender, onChange, onCustomize, retry };
}

const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
// The build panel alone: the embedded card beside it shows some of the same texts.
const plan = () => within(screen.getByRole("region", { name: "Your game plan" }));
const heroArt = (container: HTMLElement) => container.querySelector<HTMLImageElement>(".hero-art");

describe("overview page", () => {
  it("with the placeholder pack shows no art, no champion and the loading placeholder", () => {
    const { container } = setup({ pack: placeholderPack(222), loading: true });
    expect(heroArt(container)).toBeNull();
    expect(screen.getByRole("button", { name: /Choose a champion/ })).toBeTruthy();
    expect(plan().getByRole("status", { name: "Loading build reference" }).querySelectorAll(".skeleton-bar")).toHaveLength(3);
    expect(texts(container, ".summary-value")).toEqual(["Desktop app required", "No collected builds", "Ctrl + Shift + O"]);
    fireEvent.click(screen.getByRole("button", { name: /Choose a champion/ }));
    expect(screen.getByText("No champions found.")).toBeTruthy();
  });

  it("shows the unavailable box when the wanted champion failed, and Try again retries", () => {
    const { retry } = setup({ pack: placeholderPack(222), loading: true, error: true });
    const box = screen.getByText("Build references unavailable").closest(".reference-unavailable")!;
    expect(box.getAttribute("role")).toBe("status");
    expect(box.textContent).toContain("We couldn’t reach Corvantis. Check your connection and try again.");
    expect(plan().queryByRole("status", { name: "Loading build reference" })).toBeNull();
    fireEvent.click(within(box as HTMLElement).getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledTimes(1);
  });

  it("shows the hero art of the pack's asset version, hides it when it fails and tries a new version again", () => {
    const pack = packOf(222);
    const { container, rerender } = setup({ pack });
    expect(heroArt(container)!.getAttribute("src")).toBe(`https://${SERVICE_HOST}/game/14.23.1/splash/Ahri-960.webp`);
    fireEvent.error(heroArt(container)!);
    expect(heroArt(container)).toBeNull();
    rerender({ ...pack, assetVersion: "14.24.1" });
    expect(heroArt(container)!.getAttribute("src")).toBe(`https://${SERVICE_HOST}/game/14.24.1/splash/Ahri-960.webp`);
  });

  it("shows the stored champion's build: core, continuation, alternatives closed, starting items", () => {
    const { container } = setup();
    expect(screen.getByRole("button", { name: /Jinx/, expanded: false })).toBeTruthy();
    expect(texts(container, ".summary-value")).toEqual(["Desktop app required", "Patch 14.23", "Ctrl + Shift + O"]);
    const core = container.querySelector(".build-reference > .build-items")!;
    expect(texts(core, ".build-step")).toEqual(["01", "02", "03"]);
    expect(texts(core, ".build-item-name")).toEqual(["Kraken Slayer", "Infinity Edge", "Berserker's Greaves"]);
    expect(screen.getByText(`${(9120).toLocaleString()} games`)).toBeTruthy();
    expect(texts(container, ".build-continuation .build-step")).toEqual(["04"]);
    const later = container.querySelector<HTMLDetailsElement>("details.later-items")!;
    expect(later.open).toBe(false);
    expect(later.querySelector("summary")!.textContent).toBe("Later item alternatives");
    expect(texts(later, ".later-slot-label")).toEqual(["Item 4", "Item 5", "Item 6"]);
    expect([...container.querySelectorAll(".build-opening img")].map((i) => i.getAttribute("alt"))).toEqual(["Doran's Blade", "Health Potion"]);
    expect(screen.getByText("Collected before your game. Choose what fits your matchup.")).toBeTruthy();
    expect(screen.getByRole("group", { name: "Build reference mode" }).querySelector("[aria-pressed=true]")!.textContent).toBe("Ranked");
    expect(texts(screen.getByRole("group", { name: "Build reference role" }), "button")).toEqual(["Bottom", "Mid"]);
  });

  it("numbers a core of ten 01 to 09 and then 010, and leaves starting items without an icon out", () => {
    const pack = packOf(222);
    const items: ReferenceItem[] = Array.from({ length: 10 }, (_, i) => ({ id: i + 1, name: `Item ${i + 1}`, gold: 100, icon: null }));
    const opening = [{ ...items[0]!, name: "No icon" }, { ...pack.builds[0]!.opening[0]! }];
    pack.builds[0] = { ...pack.builds[0]!, items, paths: [], laterItems: [], opening };
    const { container } = setup({ pack });
    expect(texts(container, ".build-reference > .build-items .build-step")).toEqual(["01", "02", "03", "04", "05", "06", "07", "08", "09", "010"]);
    expect(container.querySelector(".build-continuation")).toBeNull();
    expect(container.querySelector(".later-items")).toBeNull();
    expect([...container.querySelectorAll(".build-opening img")].map((i) => i.getAttribute("alt"))).toEqual(["Doran's Blade"]);
  });

  it("offline leaves out the pictures that fail, keeping every name, and tries a new address again", () => {
    const pack = packOf(222);
    const { container, rerender } = setup({ pack });
    fireEvent.click(screen.getByRole("button", { name: /Jinx/ }));
    const pictures = [...container.querySelectorAll("img")].filter((i) => i.getAttribute("src")!.startsWith("https://"));
    expect(pictures.length).toBeGreaterThan(20);
    pictures.forEach((picture) => fireEvent.error(picture));
    expect(container.querySelectorAll("img[src^='https://']")).toHaveLength(0);
    expect(texts(container, ".build-reference > .build-items .build-item-name")).toEqual(["Kraken Slayer", "Infinity Edge", "Berserker's Greaves"]);
    expect(texts(container, ".champion-option")).toEqual(["Jinx", "Caitlyn", "Ahri", "Lee Sin", "Aatrox", "Thresh"]);
    // Where a picture is all there is, its name or initial takes its place.
    expect(texts(container.querySelector(".later-slot")!, ".later-option-name")).toEqual(["Rapid Firecannon", "Lord Dominik's Regards", "Phantom Dancer"]);
    expect(texts(container, ".overlay-card .item-tile-letter")).toEqual(["K", "I", "B", "R"]);
    expect(texts(container, ".build-opening-name")).toEqual(["Doran's Blade", "Health Potion"]);

    const newer = (icon: string | null) => icon && icon.replace("14.23.1", "14.24.1");
    const champions = pack.champions.map((c) => ({ ...c, icon: newer(c.icon) }));
    rerender({ ...pack, champions });
    expect(container.querySelectorAll(".champion-option img")).toHaveLength(6);
  });

  it("shows no role control for a champion with builds for one role only", () => {
    setup({ pack: packOf(51), state: { preferences: { ...initialState().preferences, championId: 51 } } });
    expect(screen.queryByRole("group", { name: "Build reference role" })).toBeNull();
    expect(screen.getByRole("group", { name: "Build reference mode" })).toBeTruthy();
  });

  it("shows the empty state when the shown champion has no build in the shown mode", () => {
    setup({ pack: { ...packOf(222), builds: [] } });
    expect(screen.getByText("Still gathering this build")).toBeTruthy();
    expect(screen.getByText("Try another role or champion while more games are collected.")).toBeTruthy();
  });

  it("hands mode, role and follow presses on as preference changes", () => {
    const { onChange } = setup();
    fireEvent.click(screen.getByRole("button", { name: "ARAM" }));
    fireEvent.click(screen.getByRole("button", { name: "Mid" }));
    const follow = screen.getByRole("button", { name: "Follow live champion" });
    expect(follow.getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Follows champion select and your match")).toBeTruthy();
    fireEvent.click(follow);
    expect(onChange.mock.calls.map((c) => c[0])).toEqual([{ queueId: 450 }, { position: "MIDDLE" }, { championId: 222 }]);
  });

  it("shows the build pinned while the reference is pinned", () => {
    const { onChange } = setup({ state: { referencePinned: true } });
    const pinned = screen.getByRole("button", { name: "Build pinned" });
    expect(pinned.getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByText("Resumes with your next champion selection or match")).toBeTruthy();
    fireEvent.click(pinned);
    expect(onChange).toHaveBeenCalledWith({ followChampion: true });
  });

  it("shows the message of a selection without a champion", () => {
    setup({ state: { client: { connected: true, phase: "ChampSelect", queueId: 420, selection: { championId: 0, position: "", locked: false } } } });
    const message = plan().getByText("Choose a champion in League to see your reference.");
    expect(message.getAttribute("role")).toBe("status");
    expect(screen.getByText("Following your game")).toBeTruthy();
  });

  it("in preview shows the sample stats in the hero, the summary and the preview footer", () => {
    const { container } = setup({ state: { preview: true } });
    expect(container.querySelector(".eyebrow")!.textContent).toBe("PREVIEW MODE");
    expect(container.querySelector(".hero-detail")!.textContent).toBe("Jinx · Sample match · 18:16");
    expect(texts(container, ".summary-label")).toEqual(["K / D / A", "Creep score", "Vision score", "Level"]);
    expect(texts(container, ".summary-value")).toEqual(["6 / 2 / 8", "146 8.0 / min", "14", "11 Sample stats"]);
    expect(container.querySelector(".preview-footer")!.textContent).toContain("Preview · sample stats");
  });

  it("leads to the settings from the hero, the preview panel's button and its link", () => {
    const { container, onCustomize } = setup();
    for (const button of screen.getAllByRole("button", { name: "Customize overlay" })) fireEvent.click(button);
    fireEvent.click(within(container.querySelector(".preview-footer")!).getByRole("button", { name: "Customize" }));
    expect(onCustomize).toHaveBeenCalledTimes(3);
    expect(container.querySelector(".overlay-stage .stage-grid")).not.toBeNull();
  });
});

describe("champion picker", () => {
  const trigger = () => screen.getByRole("button", { name: /Choose champion/ });
  const options = () => texts(document.getElementById("champion-options")!, "button");

  it("opens with the search field focused and filters by the text as typed, ignoring case", () => {
    setup();
    fireEvent.click(trigger());
    expect(trigger().getAttribute("aria-expanded")).toBe("true");
    const search = screen.getByRole("searchbox", { name: "Search champions" });
    expect(document.activeElement).toBe(search);
    expect(options()).toEqual(["Jinx", "Caitlyn", "Ahri", "Lee Sin", "Aatrox", "Thresh"]);
    expect(screen.getByRole("button", { name: "Jinx" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.change(search, { target: { value: "LEE " } });
    expect(options()).toEqual(["Lee Sin"]);
    fireEvent.change(search, { target: { value: " lee" } });
    expect(options()).toEqual([]);
    expect(screen.getByText("No champions found.")).toBeTruthy();
  });

  it("choosing a champion changes the preference, closes the popover and clears the search", () => {
    const { onChange } = setup();
    fireEvent.click(trigger());
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "ai" } });
    fireEvent.click(screen.getByRole("button", { name: "Caitlyn" }));
    expect(onChange).toHaveBeenCalledWith({ championId: 51 });
    expect(screen.queryByRole("searchbox")).toBeNull();
    fireEvent.click(trigger());
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("");
  });

  it("closes when the focus leaves the picker, not when it moves inside it", () => {
    setup();
    fireEvent.click(trigger());
    const search = screen.getByRole("searchbox");
    fireEvent.blur(search, { relatedTarget: screen.getByRole("button", { name: "Ahri" }) });
    expect(screen.queryByRole("searchbox")).not.toBeNull();
    fireEvent.blur(search, { relatedTarget: screen.getByRole("button", { name: "ARAM" }) });
    expect(screen.queryByRole("searchbox")).toBeNull();
    fireEvent.click(trigger());
    fireEvent.blur(screen.getByRole("searchbox"), { relatedTarget: null });
    expect(screen.queryByRole("searchbox")).toBeNull();
  });

  it("closes on the Escape key anywhere in the window", () => {
    setup();
    fireEvent.click(trigger());
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("searchbox")).toBeNull();
    expect(trigger().getAttribute("aria-expanded")).toBe("false");
  });
});
