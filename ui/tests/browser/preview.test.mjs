// The built pages in Debian's Chromium, served with the production policy.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { startPreviewServer } from "../../preview-server/server.mjs";
import { ARTIFACTS, launchBrowser, openPage } from "./chromium.mjs";

let server;
let browser;
let context;

before(async () => {
  server = await startPreviewServer({ port: 0 });
  browser = await launchBrowser();
  context = browser.context;
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const open = (path, viewport) => openPage(context, new URL(path, server.url).href, viewport);

const sidebarWidth = (page) => page.locator(".sidebar").evaluate((el) => el.getBoundingClientRect().width);

describe("browser preview", () => {
  it("shows the main layout without a query, with no policy violation or console error", async () => {
    const { page, problems } = await open("/");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.window), "main");
    await page.getByRole("banner", { name: "Window title bar" }).waitFor();
    assert.equal(await page.locator(".sidebar .connection-text").textContent(), "Browser preview");
    const notice = page.locator(".preview-notice");
    assert.match(await notice.textContent(), /Browser preview/);
    assert.match(await notice.textContent(), /Launch the desktop app for the live connection, hotkeys, and floating overlay\./);
    for (const name of ["Minimize window", "Maximize window", "Close companion"]) {
      assert.equal(await page.getByRole("button", { name }).isDisabled(), true, `${name} is disabled`);
    }
    assert.equal(await page.getByRole("navigation", { name: "Companion" }).getByRole("button", { name: "Overview" }).getAttribute("aria-current"), "page");
    assert.equal(await page.evaluate(() => document.fonts.check('12px "Inter Variable"')), true, "the interface font loaded");
    await page.screenshot({ path: join(ARTIFACTS, "preview-main.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("switches to the Settings page from the sidebar", async () => {
    const { page, problems } = await open("/");
    await page.getByRole("button", { name: "Settings" }).click();
    assert.equal(await page.locator(".topbar .trail-page").textContent(), "Settings");
    assert.equal(await page.getByRole("button", { name: "Settings" }).getAttribute("aria-current"), "page");
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("shows the overlay layout with ?window=overlay: transparent and without a title bar", async () => {
    const { page, problems } = await open("/index.html?window=overlay", { width: 360, height: 410 });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.window), "overlay");
    assert.equal(await page.locator(".titlebar").count(), 0);
    assert.equal(await page.locator(".sidebar").count(), 0);
    await page.locator(".overlay-window").waitFor();
    const backgrounds = await page.evaluate(() => [
      getComputedStyle(document.documentElement).backgroundColor,
      getComputedStyle(document.body).backgroundColor,
    ]);
    assert.deepEqual(backgrounds, ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
    await page.screenshot({ path: join(ARTIFACTS, "preview-overlay.png"), omitBackground: true });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("shows a tooltip below a target near the top after the delay", async () => {
    const { page, problems } = await open("/");
    // A target of our own near the top: the frame's elements carry no tooltip text themselves.
    await page.evaluate(() => {
      const target = document.createElement("button");
      target.textContent = "Tip target";
      target.dataset.tooltip = "Shown below the target";
      Object.assign(target.style, { position: "fixed", top: "4px", left: "6px", zIndex: "100" });
      document.body.append(target);
    });
    const target = page.getByRole("button", { name: "Tip target" });
    await target.hover();
    await page.waitForTimeout(150);
    assert.equal(await page.getByRole("tooltip").count(), 0, "nothing shown before the delay");
    const tooltip = page.getByRole("tooltip");
    await tooltip.waitFor({ timeout: 5_000 });
    assert.equal(await tooltip.textContent(), "Shown below the target");
    const [targetBox, tipBox] = [await target.boundingBox(), await tooltip.boundingBox()];
    assert.ok(tipBox.y >= targetBox.y + targetBox.height, "the tooltip is below the target");
    assert.ok(Math.abs(tipBox.x + tipBox.width / 2 - 140) < 1, "its centre keeps 140 px from the left edge");
    await page.screenshot({ path: join(ARTIFACTS, "preview-tooltip.png") });
    await page.mouse.down();
    await tooltip.waitFor({ state: "detached", timeout: 5_000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  for (const { width, sidebar } of [
    { width: 1280, sidebar: 196 },
    { width: 1000, sidebar: 172 },
    { width: 700, sidebar: 66 },
  ]) {
    it(`lays the sidebar out at ${sidebar} px in a ${width} px window`, async () => {
      const { page, problems } = await open("/", { width, height: 720 });
      assert.equal(await sidebarWidth(page), sidebar);
      const margin = await page.locator(".workspace").evaluate((el) => getComputedStyle(el).marginLeft);
      assert.equal(margin, `${sidebar}px`);
      await page.screenshot({ path: join(ARTIFACTS, `preview-main-${width}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it("serves sample reference packs on the page's own address and the policy blocks other origins", async () => {
    const { page, problems } = await open("/");
    const pack = await page.evaluate(async () => {
      const response = await fetch("/api/companion/reference?championId=222");
      return { status: response.status, championId: (await response.json()).championId };
    });
    assert.deepEqual(pack, { status: 200, championId: 222 });
    const missing = await page.evaluate(async () => (await fetch("/api/companion/reference?championId=999999")).status);
    assert.equal(missing, 404);
    const blocked = await page.evaluate(() =>
      fetch("http://127.0.0.2:9/").then(
        () => "fetched",
        () => "blocked",
      ),
    );
    assert.equal(blocked, "blocked");
    assert.ok(problems.some((p) => p.includes("connect-src")), "the refusal is a policy violation");
    await page.close();
  });
});

describe("pages under the policy as the shell completes it", () => {
  let shellServer;
  before(async () => {
    shellServer = await startPreviewServer({ port: 0, nonce: "dGVzdC1ub25jZQ" });
  });
  after(async () => shellServer?.close());

  for (const { path, selector } of [
    { path: "/", selector: ".sidebar" },
    { path: "/index.html?window=overlay", selector: ".overlay-window" },
  ]) {
    it(`${path} loads with a nonce in the policy and reports no violation`, async () => {
      const page = await context.newPage();
      const problems = [];
      page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
      page.on("pageerror", (error) => problems.push(error.message));
      await page.addInitScript(() => {
        document.addEventListener("securitypolicyviolation", (event) => {
          console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
        });
      });
      await page.goto(new URL(path, shellServer.url).href, { waitUntil: "load" });
      await page.locator(selector).waitFor();
      await page.evaluate(() => document.fonts.ready);
      // Hover something with a tooltip so that positioned inline styles are exercised too.
      await page.evaluate(() => {
        const target = document.createElement("span");
        target.textContent = "tip";
        target.dataset.tooltip = "tip text";
        Object.assign(target.style, { position: "fixed", top: "300px", right: "20px", zIndex: "100" });
        document.body.append(target);
      });
      await page.getByText("tip", { exact: true }).hover();
      await page.getByRole("tooltip").waitFor({ timeout: 5_000 });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
