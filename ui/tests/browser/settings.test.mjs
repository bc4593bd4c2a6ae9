// The Settings page and the augment comparison in the browser preview, with real keys.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startPreviewServer } from "../../preview-server/server.mjs";
import { ARTIFACTS, launchBrowser, openPage } from "./chromium.mjs";

const STORED = "corvantis.companion.preview.preferences";
const FORM_MESSAGE = "Use Ctrl or Alt with a letter, number, or function key";
const DUPLICATE_MESSAGE = "Choose a different shortcut for each action";

let server;
let browser;

before(async () => {
  server = await startPreviewServer({ port: 0 });
  browser = await launchBrowser({ viewport: { width: 1280, height: 1100 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openSettings(prepare) {
  const page = await browser.context.newPage();
  await prepare?.(page);
  const opened = await openPage(browser.context, server.url, undefined, page);
  await page.evaluate((key) => localStorage.removeItem(key), STORED);
  await page.reload({ waitUntil: "load" });
  await page.getByRole("navigation", { name: "Companion" }).getByRole("button", { name: "Settings" }).click();
  await page.locator(".settings-page").waitFor();
  return opened;
}

const caps = (page, label) =>
  page.getByRole("button", { name: `Change ${label} shortcut` }).locator("kbd").allTextContents();

describe("settings page in the browser preview", () => {
  it("keeps a switched preference and a chosen close behaviour across a reload", async () => {
    const { page, problems } = await openSettings();
    await page.screenshot({ path: join(ARTIFACTS, "preview-settings.png"), fullPage: true });
    const stats = page.getByRole("switch", { name: /^Show live stats/ });
    assert.equal(await stats.getAttribute("aria-checked"), "true");
    await stats.click();
    await page.getByRole("group", { name: "Close behavior" }).getByRole("button", { name: "Quit" }).click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Close behavior"] [aria-pressed="true"]')?.textContent === "Quit");
    await page.reload({ waitUntil: "load" });
    await page.getByRole("navigation", { name: "Companion" }).getByRole("button", { name: "Settings" }).click();
    assert.equal(await page.getByRole("switch", { name: /^Show live stats/ }).getAttribute("aria-checked"), "false");
    assert.equal(await page.getByRole("group", { name: "Close behavior" }).getByRole("button", { name: "Quit" }).getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByRole("button", { name: "Show overlay" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Reset position" }).isDisabled(), true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("records shortcuts from real keys: a duplicate and Shift+K refused, Ctrl+K saved", async () => {
    const { page, problems } = await openSettings();
    const edit = page.getByRole("button", { name: "Change move or lock shortcut" });
    await edit.click();
    assert.equal(await edit.getAttribute("aria-pressed"), "true");
    assert.equal(await page.getByRole("button", { name: "Restore defaults" }).isDisabled(), true);
    await page.keyboard.press("Control+Shift+KeyO");
    assert.equal(await page.getByRole("alert").textContent(), DUPLICATE_MESSAGE);
    await page.keyboard.press("Shift+KeyK");
    assert.equal(await page.getByRole("alert").textContent(), FORM_MESSAGE);
    assert.equal(await edit.getAttribute("aria-pressed"), "true");
    await page.keyboard.press("Control+KeyK");
    await page.waitForFunction(() => document.querySelector('[aria-label="Change move or lock shortcut"]')?.getAttribute("aria-pressed") === "false");
    assert.deepEqual(await caps(page, "move or lock"), ["Ctrl", "K"]);
    assert.equal(await page.getByRole("alert").count(), 0);
    await page.getByRole("button", { name: "Restore defaults" }).click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Change move or lock shortcut"]')?.textContent === "CtrlShiftE");
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("stops recording after 25 seconds without a key", async () => {
    const { page, problems } = await openSettings((p) => p.clock.install());
    const toggle = page.getByRole("button", { name: "Change show or hide shortcut" });
    await toggle.click();
    await page.clock.runFor(24_000);
    assert.equal(await toggle.getAttribute("aria-pressed"), "true");
    await page.clock.runFor(1_000);
    await page.waitForFunction(() => document.querySelector('[aria-label="Change show or hide shortcut"]')?.getAttribute("aria-pressed") === "false");
    assert.equal(await page.getByText("Click a shortcut to change it.").count(), 1);
    assert.deepEqual(await caps(page, "show or hide"), ["Ctrl", "Shift", "O"]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("augment comparison in the browser preview", () => {
  it("three chosen augments disable the rest", async () => {
    const page = await browser.context.newPage();
    const { problems } = await openPage(browser.context, server.url, undefined, page);
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ championId: 222, queueId: 2400 })), STORED);
    await page.reload({ waitUntil: "load" });
    const results = page.getByRole("group", { name: "Available augments" });
    await results.waitFor();
    assert.deepEqual(await results.locator(".augment-name").allTextContents(), ["Quantum Volley", "Arcane Echo", "Steady Hands", "Spare Parts"]);
    for (const name of ["Spare Parts", "Quantum Volley", "Steady Hands"]) {
      await results.getByRole("button", { name: new RegExp(name) }).click();
      await results.getByRole("button", { name: new RegExp(name) }).and(page.locator('[aria-pressed="true"]')).waitFor();
    }
    assert.equal(await results.getByRole("button", { name: /Arcane Echo/ }).isDisabled(), true);
    const plan = page.getByRole("region", { name: "Your game plan" });
    assert.deepEqual(await plan.locator(".augment-choice .augment-name").allTextContents(), ["Quantum Volley", "Steady Hands", "Spare Parts"]);
    // The preview card shows the same choice, compact and without controls.
    const preview = page.locator(".overlay-stage .augment-comparison.compact");
    assert.deepEqual(await preview.locator(".augment-choice .augment-name").allTextContents(), ["Quantum Volley", "Steady Hands", "Spare Parts"]);
    assert.equal(await preview.getByRole("button").count(), 0);
    await page.screenshot({ path: join(ARTIFACTS, "preview-augments.png"), fullPage: true });
    await page.getByRole("button", { name: "Clear" }).click();
    await page.waitForFunction(() => document.querySelectorAll(".augment-choice").length === 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
