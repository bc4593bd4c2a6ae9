import { readFileSync } from "node:fs";
import { join } from "node:path";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { CompanionApp } from "../../src/layout/CompanionApp";
import { SETTINGS_NOTICE, SHORTCUT_NOTICE } from "../../src/layout/MainNotices";
import { CONNECTION_ERROR, SAVE_ERROR } from "../../src/state/use-companion-state";
import { FakeBridge } from "./fake-bridge";
import { sampleSnapshot } from "./samples";

const idleClient = { connected: false, phase: "", queueId: 0, selection: null };
const FIXTURES = join(__dirname, "../../../tests/fixtures/reference");
const packOf = (id: number) => JSON.parse(readFileSync(join(FIXTURES, `${id}.json`), "utf8"));

// A shell whose core answers the state and the reference commands with the Jinx pack.
function shellWithPack(setPreferences: () => unknown) {
  const state = sampleSnapshot({ revision: 1, connection: "waiting", live: null, client: idleClient });
  return new FakeBridge()
    .on("get_state", () => state)
    .on("cached_reference", () => null)
    .on("refresh_reference", () => ({ data: packOf(222), etag: null }))
    .on("cache_reference", () => null)
    .on("set_preferences", setPreferences)
    .install();
}

describe("main window composition", () => {
  it("outside the shell reads Browser preview and shows the preview notice", () => {
    const { container } = render(<CompanionApp windowKind="main" />);
    expect(container.querySelector(".connection-text")!.textContent).toBe("Browser preview");
    expect(container.querySelector(".preview-notice")).not.toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("inside the shell shows the connection label, the state's notices and no preview notice", async () => {
    const bridge = new FakeBridge()
      .on("get_state", () => sampleSnapshot({ revision: 1, connection: "waiting", live: null, client: { ...idleClient, connected: true, phase: "ChampSelect" } }))
      .install();
    const { container } = render(<CompanionApp windowKind="main" />);
    await waitFor(() => expect(container.querySelector(".connection-text")!.textContent).toBe("Champion select"));
    expect(container.querySelector(".connection-dot")!.classList.contains("is-active")).toBe(true);
    expect(container.querySelector(".preview-notice")).toBeNull();
    expect(screen.queryByText(SHORTCUT_NOTICE)).toBeNull();

    act(() => bridge.emit("companion-state", sampleSnapshot({ revision: 2, shortcutError: true, settingsError: true, live: null, connection: "waiting", client: idleClient })));
    const notices = screen.getAllByRole("status").filter((n) => n.classList.contains("notice")).map((n) => n.textContent);
    expect(notices).toEqual([SHORTCUT_NOTICE, SETTINGS_NOTICE]);
    expect(container.querySelector(".connection-text")!.textContent).toBe("Waiting for League");
    expect(container.querySelector(".connection-dot")!.classList.contains("is-active")).toBe(false);
  });

  it("shows the page error as an error notice at the top of the main area", async () => {
    new FakeBridge().on("get_state", () => Promise.reject("Companion state is unavailable")).install();
    const { container } = render(<CompanionApp windowKind="main" />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(CONNECTION_ERROR);
    expect(alert.classList.contains("error")).toBe(true);
    expect(container.querySelector(".main-area")!.firstElementChild).toBe(alert);
  });

  it("switches the page and the trail from the navigation", () => {
    const { container } = render(<CompanionApp windowKind="main" />);
    expect(container.querySelector(".main-area .overview")).not.toBeNull();
    const nav = screen.getByRole("navigation", { name: "Companion" });
    fireEvent.click(within(nav).getByRole("button", { name: "Settings" }));
    expect(container.querySelector(".trail-page")!.textContent).toBe("Settings");
    expect(container.querySelector(".main-area .overview")).toBeNull();
    expect(container.querySelector(".main-area .settings-page h1")!.textContent).toBe("Settings");
    expect(within(nav).getByRole("button", { name: "Settings" }).getAttribute("aria-current")).toBe("page");
    expect(within(nav).getByRole("button", { name: "Overview" }).getAttribute("aria-current")).toBeNull();
  });
});

describe("overview inside the shell", () => {
  it("shows the core's pack and stores a chosen champion with the shown mode and role, pinned", async () => {
    const bridge = shellWithPack(() => null);
    render(<CompanionApp windowKind="main" />);
    await screen.findByText("Kraken Slayer");
    fireEvent.click(screen.getByRole("button", { name: /Choose champion/ }));
    fireEvent.click(screen.getByRole("button", { name: "Caitlyn" }));
    await waitFor(() => expect(bridge.commands("set_preferences")).toHaveLength(1));
    expect(bridge.commands("set_preferences")[0]).toEqual({ patch: { championId: 51, queueId: 420, position: "BOTTOM" }, pinReference: true });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the generic save error when a preference change fails", async () => {
    shellWithPack(() => Promise.reject("Preferences could not be saved"));
    render(<CompanionApp windowKind="main" />);
    await screen.findByText("Kraken Slayer");
    fireEvent.click(screen.getByRole("button", { name: "ARAM" }));
    expect((await screen.findByRole("alert")).textContent).toBe(SAVE_ERROR);
  });

  it("shows the embedded card with the core's pack in the settings' layout preview", async () => {
    shellWithPack(() => null);
    const { container } = render(<CompanionApp windowKind="main" />);
    await screen.findByText("Kraken Slayer");
    fireEvent.click(within(screen.getByRole("navigation", { name: "Companion" })).getByRole("button", { name: "Settings" }));
    const card = container.querySelector(".layout-preview .overlay-stage .overlay-card");
    expect(card).not.toBeNull();
    expect(card!.querySelector(".overlay-lock")).toBeNull();
    expect(card!.querySelector(".overlay-footer")!.textContent).toContain("Reference · 14.23");
  });

  it("leads to the settings from the hero's button", async () => {
    render(<CompanionApp windowKind="main" />);
    fireEvent.click(screen.getAllByRole("button", { name: "Customize overlay" })[0]!);
    expect(document.querySelector(".trail-page")!.textContent).toBe("Settings");
  });
});

describe("overlay window composition", () => {
  it("has no sidebar and shows the page error as the line under the card", async () => {
    new FakeBridge("overlay").on("get_state", () => Promise.reject(new Error("down"))).install();
    const { container } = render(<CompanionApp windowKind="overlay" />);
    const line = await screen.findByRole("alert");
    expect(line.classList.contains("overlay-error")).toBe(true);
    expect(line.textContent).toBe(CONNECTION_ERROR);
    expect(container.querySelector(".sidebar")).toBeNull();
    expect(container.querySelector(".overlay-window")).not.toBeNull();
    expect(container.querySelector("h1, h2")).toBeNull();
  });
});
