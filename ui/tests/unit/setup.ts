import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

// Unit tests reach no server: a test that needs answers stubs fetch itself.
beforeEach(() => {
  vi.stubGlobal("fetch", () => Promise.reject(new TypeError("No network in unit tests")));
});

afterEach(() => {
  vi.unstubAllGlobals();
  // The build test runs in plain node, without a document.
  if (typeof window === "undefined") return;
  cleanup();
  delete window.__CORVANTIS__;
  window.localStorage.clear();
});

// jsdom has <dialog> without its modal methods; these do what the page relies on.
if (typeof HTMLDialogElement !== "undefined" && !HTMLDialogElement.prototype.showModal) {
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.hasAttribute("open")) return;
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
}
