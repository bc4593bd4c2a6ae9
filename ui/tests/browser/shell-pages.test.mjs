// The built pages in Chromium with a fake desktop bridge injected before the page's script:
// the close dialog as the user meets it, and the sidebar's version row.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startPreviewServer } from "../../preview-server/server.mjs";
import { cmakeProjectVersion } from "../../scripts/cmake-version.mjs";
import { ARTIFACTS, launchBrowser, openPage } from "./chromium.mjs";

let server;
let browser;

before(async () => {
  server = await startPreviewServer({ port: 0 });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const snapshot = {
  revision: 1,
  preferences: {
    opacity: 0.94,
    scale: 1,
    showStats: true,
    showBuild: true,
    showLogo: true,
    autoShow: true,
    autoRunes: true,
    autoSpells: true,
    followChampion: true,
    hotkeys: { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Ctrl+Shift+A" },
    minimizeToTray: false,
    closeBehavior: "ask",
    championId: 222,
    queueId: 420,
    position: "BOTTOM",
  },
  connection: "waiting",
  live: null,
  client: { connected: false, phase: "", queueId: 0, gameMode: "", mapId: 0, selection: null },
  augmentChoices: [],
  preview: false,
  referencePinned: false,
  visible: false,
  editing: false,
  shortcutError: false,
  settingsError: false,
};

// Runs in the page before its script: a bridge that records every command, answers
// `close_companion` from a queue the test fills ("fail" rejects with a core sentence) and lets
// the test emit events.
function installFakeBridge(state) {
  const listeners = new Map();
  let nextId = 1;
  const fake = {
    calls: [],
    closeAnswers: [],
    emit(event, payload) {
      for (const listener of listeners.values()) if (listener.event === event) listener.handler(payload);
    },
    listening: (event) => [...listeners.values()].some((l) => l.event === event),
  };
  window.__fake = fake;
  window.__CORVANTIS__ = {
    window: { label: "main" },
    invoke: async (command, args = {}) => {
      fake.calls.push({ command, args });
      if (command === "get_state") return state;
      if (command === "plugin:window|is_focused") return true;
      if (command === "plugin:window|is_maximized") return false;
      if (command === "close_companion" && fake.closeAnswers.shift() === "fail") throw "Settings unavailable";
      if (command === "check_update") return fake.update ?? null;
      return null;
    },
    listen: async (event, handler) => {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten: (id) => {
      listeners.delete(id);
    },
  };
}

async function openInShell() {
  const page = await browser.context.newPage();
  await page.addInitScript(installFakeBridge, snapshot);
  const opened = await openPage(browser.context, new URL("/", server.url).href, undefined, page);
  await page.locator(".sidebar").waitFor();
  await page.waitForFunction(() => window.__fake.listening("confirm-close"));
  return opened;
}

const closeCalls = (page) =>
  page.evaluate(() => window.__fake.calls.filter((c) => c.command === "close_companion").map((c) => c.args));
const askToClose = (page) => page.evaluate(() => window.__fake.emit("confirm-close", null));

describe("close dialog inside the shell", () => {
  it("closes on Escape and on Cancel and sends nothing", async () => {
    const { page, problems } = await openInShell();
    const dialog = page.getByRole("dialog", { name: "Keep Corvantis running?" });

    await askToClose(page);
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });

    await askToClose(page);
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Cancel closing" }).click();
    await dialog.waitFor({ state: "hidden" });

    assert.deepEqual(await closeCalls(page), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("shows a failed close inside the dialog, which stays open, and a retry sends the same choice", async () => {
    const { page, problems } = await openInShell();
    const dialog = page.getByRole("dialog", { name: "Keep Corvantis running?" });
    await askToClose(page);
    await dialog.waitFor();
    await dialog.getByRole("switch", { name: "Remember my choice" }).click();
    await page.evaluate(() => window.__fake.closeAnswers.push("fail"));
    await dialog.getByRole("button", { name: "Minimize to tray" }).click();

    const alert = dialog.getByRole("alert");
    await alert.waitFor();
    assert.equal(await alert.textContent(), "Could not close the app. Try again.");
    assert.equal(await dialog.isVisible(), true, "the dialog stays open");
    await page.screenshot({ path: join(ARTIFACTS, "close-dialog-error.png") });

    await dialog.getByRole("button", { name: "Minimize to tray" }).click();
    await dialog.waitFor({ state: "hidden" });
    assert.deepEqual(await closeCalls(page), [
      { choice: "tray", remember: true },
      { choice: "tray", remember: true },
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("sidebar version row", () => {
  it("reads v and the program's version in a 28 px row of 9 px muted text", async () => {
    const { page, problems } = await openInShell();
    const row = page.locator(".sidebar .updates-control");
    assert.equal(await row.locator(".updates-version").textContent(), `v${cmakeProjectVersion()}`);
    const look = await row.evaluate((el) => {
      const style = getComputedStyle(el);
      return { height: el.getBoundingClientRect().height, fontSize: style.fontSize, color: style.color };
    });
    assert.deepEqual(look, { height: 28, fontSize: "9px", color: "rgb(135, 141, 150)" });
    const versionColour = await row.locator(".updates-version").evaluate((el) => getComputedStyle(el).color);
    assert.equal(versionColour, "rgb(135, 141, 150)");
    await page.locator(".sidebar").screenshot({ path: join(ARTIFACTS, "sidebar-version.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("updates panel", () => {
  it("the button's tooltip is the pages' own, and the notes keep their spaces, tabs and line breaks", async () => {
    const { page, problems } = await openInShell();
    const notes = "Fixes:\n\tfaster start\nx" + " ".repeat(40) + "y";
    await page.evaluate((notes) => {
      window.__fake.update = { version: "0.2.0", notes };
    }, notes);
    const button = page.getByRole("button", { name: "Check for updates" });
    assert.equal(await button.getAttribute("title"), null, "no native tooltip");
    await button.hover();
    const tooltip = page.getByRole("tooltip");
    await tooltip.waitFor({ timeout: 5_000 });
    assert.equal(await tooltip.textContent(), "Check for updates");
    await button.click();
    await page.getByText("Version 0.2.0 is ready.").waitFor();
    await page.getByText("What’s new").click();
    const shown = await page.locator(".updates-notes p").evaluate((el) => {
      const range = document.createRange();
      const text = el.firstChild;
      const at = text.textContent.lastIndexOf("x");
      range.setStart(text, at);
      range.setEnd(text, at + 42);
      const line = parseFloat(getComputedStyle(el).lineHeight) || 14;
      return { text: el.textContent, gapWidth: range.getBoundingClientRect().width, lines: Math.round(el.getBoundingClientRect().height / line) };
    });
    assert.equal(shown.text, notes);
    // Forty kept spaces span far more than the one a collapsed run leaves.
    assert.ok(shown.gapWidth > 40, `the run of spaces is ${shown.gapWidth} px wide`);
    assert.ok(shown.lines >= 3, `the notes take ${shown.lines} lines`);
    await page.mouse.move(0, 0);
    await page.getByRole("button", { name: "Update available" }).hover();
    await tooltip.waitFor({ timeout: 5_000 });
    assert.equal(await tooltip.textContent(), "Version 0.2.0 available");
    await page.locator(".sidebar").screenshot({ path: join(ARTIFACTS, "sidebar-update-notes.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
