import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { DesktopFrame } from "../../src/frame/DesktopFrame";
import { CLOSE_ERROR } from "../../src/frame/use-close-dialog";
import { WINDOW_CONTROL_ERROR } from "../../src/frame/use-desktop-window";
import { deferred, FakeBridge } from "./fake-bridge";

function shellWindow() {
  let maximized = false;
  const bridge = new FakeBridge()
    .on("plugin:window|is_maximized", () => maximized)
    .on("plugin:window|is_focused", () => true)
    .on("plugin:window|toggle_maximize", () => {
      maximized = !maximized;
      return null;
    })
    .on("plugin:window|start_dragging", () => null)
    .on("plugin:window|minimize", () => null)
    .on("plugin:window|close", () => null);
  return bridge.install();
}

async function renderFrame(bridge: FakeBridge) {
  const view = render(<DesktopFrame>page</DesktopFrame>);
  // Window tracking reads both flags once its two subscriptions stand.
  await waitFor(() => expect(bridge.commands("plugin:window|is_focused")).toHaveLength(1));
  return view;
}

const dragArea = (container: HTMLElement) => container.querySelector(".titlebar-drag")!;

describe("desktop frame", () => {
  it("starts a drag on the first press and toggles maximise once on the second press of a double click", async () => {
    const bridge = shellWindow();
    const { container } = await renderFrame(bridge);
    fireEvent.mouseDown(dragArea(container), { button: 0, detail: 1 });
    fireEvent.mouseDown(dragArea(container), { button: 0, detail: 2 });
    fireEvent.mouseDown(dragArea(container), { button: 2, detail: 1 });
    await screen.findByRole("button", { name: "Restore window" });
    expect(bridge.commands("plugin:window|start_dragging")).toHaveLength(1);
    expect(bridge.commands("plugin:window|toggle_maximize")).toHaveLength(1);
  });

  it("follows the maximised flag after a resize notification", async () => {
    const bridge = shellWindow();
    await renderFrame(bridge);
    expect(screen.getByRole("button", { name: "Maximize window" })).toBeTruthy();
    bridge.handlers.set("plugin:window|is_maximized", () => true);
    act(() => bridge.emit("window-resized", { width: 1920, height: 1040 }));
    await screen.findByRole("button", { name: "Restore window" });
  });

  it("dims while unfocused, following the focus notification", async () => {
    const bridge = shellWindow();
    const { container } = await renderFrame(bridge);
    act(() => bridge.emit("window-focus", false));
    expect(container.querySelector(".desktop-frame")!.classList.contains("is-unfocused")).toBe(true);
    act(() => bridge.emit("window-focus", true));
    expect(container.querySelector(".desktop-frame")!.classList.contains("is-unfocused")).toBe(false);
  });

  it("shows the window-control error on a failed action and clears it with the next one", async () => {
    const bridge = shellWindow();
    bridge.handlers.set("plugin:window|minimize", () => Promise.reject(new Error("not granted")));
    await renderFrame(bridge);
    fireEvent.click(screen.getByRole("button", { name: "Minimize window" }));
    expect((await screen.findByRole("alert")).textContent).toBe(WINDOW_CONTROL_ERROR);
    fireEvent.click(screen.getByRole("button", { name: "Close companion" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(bridge.commands("plugin:window|close")).toHaveLength(1);
  });

  it("shows the window-control error when the window cannot be tracked", async () => {
    const bridge = shellWindow();
    bridge.listenGate = (event) => (event === "window-resized" ? Promise.reject(new Error("no")) : Promise.resolve());
    render(<DesktopFrame>page</DesktopFrame>);
    expect((await screen.findByRole("alert")).textContent).toBe(WINDOW_CONTROL_ERROR);
  });

  it("releases every subscription when it goes away, also one that stands only afterwards", async () => {
    const bridge = shellWindow();
    const late = deferred<void>();
    bridge.listenGate = (event) => (event === "confirm-close" ? late.promise : Promise.resolve());
    const { unmount } = render(<DesktopFrame>page</DesktopFrame>);
    await waitFor(() => expect(bridge.listenerCount("window-focus")).toBe(1));
    unmount();
    await act(async () => late.resolve());
    await waitFor(() => expect(bridge.unlistened).toHaveLength(3));
    for (const event of ["window-resized", "window-focus", "confirm-close"]) expect(bridge.listenerCount(event)).toBe(0);
  });

  it("outside the shell has its three window buttons disabled and asks nothing", () => {
    render(<DesktopFrame>page</DesktopFrame>);
    for (const name of ["Minimize window", "Maximize window", "Close companion"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
  });
});

describe("close dialog", () => {
  it("opens on confirm-close and keeps the remember value across a failed attempt", async () => {
    const bridge = shellWindow();
    const answers = [Promise.reject("Settings unavailable"), Promise.resolve(null)];
    answers[0]!.catch(() => undefined);
    bridge.on("close_companion", () => answers.shift());
    await renderFrame(bridge);
    await waitFor(() => expect(bridge.listenerCount("confirm-close")).toBe(1));

    act(() => bridge.emit("confirm-close", null));
    const dialog = await screen.findByRole("dialog", { name: "Keep Corvantis running?" });
    expect((dialog as HTMLDialogElement).open).toBe(true);

    fireEvent.click(screen.getByRole("switch", { name: "Remember my choice" }));
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Minimize to tray" }));
    await waitFor(() => expect(screen.getByText(CLOSE_ERROR)).toBeTruthy());
    expect((dialog as HTMLDialogElement).open).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Minimize to tray" }));
    await waitFor(() => expect((dialog as HTMLDialogElement).open).toBe(false));
    expect(screen.queryByText(CLOSE_ERROR)).toBeNull();
    expect(bridge.commands("close_companion")).toEqual([
      { choice: "tray", remember: true },
      { choice: "tray", remember: true },
    ]);
  });

  it("closes without sending anything when dismissed, and keeps the remember flag for the next opening", async () => {
    const bridge = shellWindow();
    bridge.on("close_companion", () => null);
    await renderFrame(bridge);
    await waitFor(() => expect(bridge.listenerCount("confirm-close")).toBe(1));
    act(() => bridge.emit("confirm-close", null));
    const dialog = (await screen.findByRole("dialog")) as HTMLDialogElement;
    fireEvent.click(screen.getByRole("switch", { name: "Remember my choice" }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel closing" }));
    await waitFor(() => expect(dialog.open).toBe(false));

    act(() => bridge.emit("confirm-close", null));
    await waitFor(() => expect(dialog.open).toBe(true));
    fireEvent.click(screen.getByRole("button", { name: "Quit Corvantis" }));
    await waitFor(() => expect(dialog.open).toBe(false));
    expect(bridge.commands("close_companion")).toEqual([{ choice: "quit", remember: true }]);
  });

  // As on Escape: the browser closes the dialog at once and fires its "close" event as a task of
  // its own, which a new request may overtake, before or after the page has drawn it.
  it.each([
    ["after the new request is drawn", true],
    ["before the new request is drawn", false],
  ])("opens again on a request that comes before the browser's late close event, %s", async (_, drawn) => {
    const bridge = shellWindow();
    await renderFrame(bridge);
    await waitFor(() => expect(bridge.listenerCount("confirm-close")).toBe(1));
    act(() => bridge.emit("confirm-close", null));
    const dialog = (await screen.findByRole("dialog")) as HTMLDialogElement;
    await waitFor(() => expect(dialog.open).toBe(true));

    dialog.removeAttribute("open");
    if (drawn) act(() => bridge.emit("confirm-close", null));
    else bridge.emit("confirm-close", null);
    act(() => {
      dialog.dispatchEvent(new Event("close"));
    });
    await waitFor(() => expect(dialog.open).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(dialog.open).toBe(true);
  });
});
