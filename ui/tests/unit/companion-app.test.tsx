import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { CompanionApp } from "../../src/layout/CompanionApp";
import { SETTINGS_NOTICE, SHORTCUT_NOTICE } from "../../src/layout/MainNotices";
import { CONNECTION_ERROR } from "../../src/state/use-companion-state";
import { FakeBridge } from "./fake-bridge";
import { sampleSnapshot } from "./samples";

const idleClient = { connected: false, phase: "", queueId: 0, selection: null };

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
    const notices = screen.getAllByRole("status").map((n) => n.textContent);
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
    const nav = screen.getByRole("navigation", { name: "Companion" });
    fireEvent.click(within(nav).getByRole("button", { name: "Settings" }));
    expect(container.querySelector(".trail-page")!.textContent).toBe("Settings");
    expect(within(nav).getByRole("button", { name: "Settings" }).getAttribute("aria-current")).toBe("page");
    expect(within(nav).getByRole("button", { name: "Overview" }).getAttribute("aria-current")).toBeNull();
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
  });
});
