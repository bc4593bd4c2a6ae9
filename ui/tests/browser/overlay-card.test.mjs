// The overlay card: embedded in the Overview's preview, and as the overlay window's page with a
// stand-in shell bridge, where its drawn boxes are reported.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { FIXTURES_DIR, startPreviewServer } from "../../preview-server/server.mjs";
import { ARTIFACTS, launchBrowser, openPage } from "./chromium.mjs";

let server;
let browser;

before(async () => {
  server = await startPreviewServer({ port: 0 });
  browser = await launchBrowser({ viewport: { width: 1280, height: 1560 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const PACK = JSON.parse(readFileSync(join(FIXTURES_DIR, "222.json"), "utf8"));

function snapshot(preferences, state = {}) {
  return {
    revision: 1,
    preferences: {
      opacity: 0.94, scale: 1, showStats: true, showBuild: true, showLogo: true, autoShow: true,
      autoRunes: true, autoSpells: true, followChampion: true,
      hotkeys: { toggle: "Ctrl+Shift+O", edit: "Ctrl+Shift+E", augments: "Ctrl+Shift+A" },
      minimizeToTray: false, closeBehavior: "ask", championId: 222, queueId: 420, position: "BOTTOM",
      ...preferences,
    },
    connection: "live",
    live: {
      riotId: "Player#EUW", championName: "Jinx", championKey: "Jinx", position: "BOTTOM", mapNumber: 11,
      level: 9, kills: 3, deaths: 1, assists: 4, cs: 112, gold: 2500.7, vision: 11, gameTime: 812,
      gameMode: "CLASSIC", health: 640, maxHealth: 1020,
    },
    client: { connected: true, phase: "InProgress", queueId: 420, gameMode: "CLASSIC", mapId: 11, selection: null },
    augmentChoices: [], preview: false, referencePinned: false, visible: true, editing: false,
    shortcutError: false, settingsError: false,
    ...state,
  };
}

// The overlay window's page with a bridge that answers the state and the pack (or, with refresh
// "fail" or "pending", no pack or never) and records the rest.
async function openOverlayWindow(preferences, state = {}, shown = ".overlay-card .item-tiles", refresh = "pack") {
  const page = await browser.context.newPage();
  await page.addInitScript(
    ({ state, pack, refresh }) => {
      window.__sent = [];
      window.__CORVANTIS__ = {
        window: { label: "overlay" },
        invoke: async (command, args) => {
          window.__sent.push({ command, args });
          if (command === "get_state") return state;
          if (command === "refresh_reference") {
            if (refresh === "pending") return new Promise(() => undefined);
            return refresh === "fail" ? null : { data: pack, etag: null };
          }
          if (command === "plugin:event|listen") return 1;
          return null;
        },
        listen: async () => 1,
        unlisten: async () => undefined,
      };
    },
    { state: snapshot(preferences, state), pack: PACK, refresh },
  );
  const opened = await openPage(browser.context, `${server.url}?window=overlay`, { width: 600, height: 900 }, page);
  await page.locator(shown).first().waitFor();
  return opened;
}

const reports = (page) =>
  page.evaluate(() => window.__sent.filter((c) => c.command === "set_overlay_regions").map((c) => c.args.regions));

describe("overlay card", () => {
  it("shimmers its placeholder while the reference loads and rests it once the load failed", async () => {
    const animation = async (refresh) => {
      const { page, problems } = await openOverlayWindow({}, {}, ".overlay-card .skeleton-bar", refresh);
      if (refresh === "fail") await page.locator(".reference-skeleton.is-resting").waitFor();
      const name = await page.locator(".skeleton-bar").first().evaluate((bar) => getComputedStyle(bar).animationName);
      assert.deepEqual(problems, []);
      await page.close();
      return name;
    };
    assert.equal(await animation("pending"), "skeleton-shimmer");
    assert.equal(await animation("fail"), "none");
  });

  it("sits in the Overview's preview without a lock button, with the build and the standby row", async () => {
    const { page, problems } = await openPage(browser.context, server.url);
    const card = page.locator(".overlay-stage .overlay-card");
    await card.locator(".item-tiles").first().waitFor();
    assert.equal(await card.locator(".overlay-lock").count(), 0);
    assert.equal(await card.locator(".skill-key").count(), 9);
    await card.getByText("Ready when you are").waitFor();
    await card.getByText("Reference · 14.23").waitFor();
    const box = await card.boundingBox();
    assert.equal(Math.round(box.width), 336);
    await page.locator(".preview-panel").screenshot({ path: join(ARTIFACTS, "preview-overlay-card.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("in the overlay window is 336 px wide without shadow, its lock shown on hover, and reports its boxes", async () => {
    const { page, problems } = await openOverlayWindow({});
    const card = page.locator(".overlay-card");
    assert.equal(await card.evaluate((e) => getComputedStyle(e).boxShadow), "none");
    assert.equal(Math.round((await card.boundingBox()).width), 336);
    await card.getByText("13:32").waitFor();
    assert.equal(await card.getByText("Gold").locator("xpath=..").textContent(), "Gold2,500");
    const lock = page.getByRole("button", { name: "Unlock overlay" });
    assert.equal(await lock.evaluate((e) => getComputedStyle(e).opacity), "0");
    await card.hover();
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".overlay-lock")).opacity === "1");
    const [first] = await reports(page);
    assert.ok(first, "the boxes were reported");
    const lockBox = await lock.boundingBox();
    assert.deepEqual(
      [first.lock.x, first.lock.y, first.lock.width, first.lock.height].map(Math.round),
      [lockBox.x, lockBox.y, lockBox.width, lockBox.height].map(Math.round),
    );
    await page.screenshot({ path: join(ARTIFACTS, "overlay-window-card.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("at scale 1.3 reports a panel 1.3 times the unscaled card", async () => {
    const { page } = await openOverlayWindow({ scale: 1.3 });
    const card = page.locator(".overlay-card");
    const unscaled = await card.evaluate((e) => ({ width: e.offsetWidth, height: e.offsetHeight }));
    await page.waitForFunction(() => window.__sent.some((c) => c.command === "set_overlay_regions"));
    const last = (await reports(page)).at(-1);
    assert.ok(Math.abs(last.panel.width - unscaled.width * 1.3) < 1, `width ${last.panel.width}`);
    assert.ok(Math.abs(last.panel.height - unscaled.height * 1.3) < 1, `height ${last.panel.height}`);
    await page.close();
  });

  it("in Mayhem while editing holds the compact comparison inside its 336 px, the results scrolling", async () => {
    const { page, problems } = await openOverlayWindow(
      { queueId: 2400, position: "ALL", followChampion: false },
      { editing: true, augmentChoices: ["mayhem-102"] },
      ".overlay-card .augment-comparison.compact",
    );
    const card = page.locator(".overlay-card");
    const comparison = card.locator(".augment-comparison");
    await comparison.getByRole("textbox", { name: "Search augments" }).waitFor();
    assert.equal(Math.round((await card.boundingBox()).width), 336);
    const fits = await comparison.evaluate((e) => e.scrollWidth <= e.clientWidth);
    assert.ok(fits, "nothing of the comparison sticks out sideways");
    const results = comparison.getByRole("group", { name: "Available augments" });
    assert.equal(await results.evaluate((e) => getComputedStyle(e).maxHeight), "175px");
    assert.ok((await card.locator(".overlay-build").boundingBox()).height <= 470);
    await page.screenshot({ path: join(ARTIFACTS, "overlay-window-augments.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// The main window's page with the same stand-in bridge: a live match, so the Overview's card
// preview shows its stats, items and skill keys.
async function openMainWindow(width) {
  const page = await browser.context.newPage();
  await page.addInitScript(
    ({ state, pack }) => {
      window.__CORVANTIS__ = {
        window: { label: "main" },
        invoke: async (command) => {
          if (command === "get_state") return state;
          if (command === "refresh_reference") return { data: pack, etag: null };
          if (command === "plugin:window|is_focused") return true;
          if (command === "plugin:window|is_maximized") return false;
          return null;
        },
        listen: async () => 1,
        unlisten: async () => undefined,
      };
    },
    { state: snapshot({}), pack: PACK },
  );
  await openPage(browser.context, server.url, { width, height: 1400 }, page);
  await page.locator(".overlay-stage .skill-key").first().waitFor();
  return page;
}

// Computed looks of the card preview and of the page's grids.
const previewLook = (page) =>
  page.evaluate(() => {
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    const columns = (selector) => style(selector).gridTemplateColumns.split(" ").length;
    return {
      item: style(".overlay-stage .item-tile").width,
      skillKey: style(".overlay-stage .skill-key").width,
      stat: style(".overlay-stage .overlay-stat-value").fontSize,
      grid: [style(".overview-columns").columnGap, columns(".overview-columns")],
    };
  });

describe("main window breakpoints", () => {
  for (const { width, item, skillKey, stat, grid } of [
    { width: 1280, item: "38px", skillKey: "19px", stat: "15px", grid: ["18px", 2] },
    { width: 1000, item: "33px", skillKey: "16px", stat: "14px", grid: ["14px", 2] },
    { width: 700, item: "33px", skillKey: "16px", stat: "14px", grid: ["14px", 1] },
  ]) {
    it(`at ${width} px: card items ${item}, skill keys ${skillKey}, stats ${stat}, content grid ${grid.join(" / ")}; Settings keeps two 18 px columns`, async () => {
      const page = await openMainWindow(width);
      assert.deepEqual(await previewLook(page), { item, skillKey, stat, grid });
      await page.screenshot({ path: join(ARTIFACTS, `overview-card-preview-${width}.png`) });
      await page.getByRole("navigation", { name: "Companion" }).getByRole("button", { name: "Settings" }).click();
      await page.locator(".settings-layout").first().waitFor();
      const settings = await page.evaluate(() =>
        [...document.querySelectorAll(".settings-layout")].map((el) => {
          const style = getComputedStyle(el);
          return [style.columnGap, style.gridTemplateColumns.split(" ").length];
        }),
      );
      assert.deepEqual(settings, [
        ["18px", 2],
        ["18px", 2],
      ]);
      await page.close();
    });
  }

  it("leave the overlay window's card as it is, though that window is narrower than both", async () => {
    const { page } = await openOverlayWindow({}, {}, ".overlay-card .skill-key");
    await page.setViewportSize({ width: 360, height: 900 });
    const look = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      return [style(".overlay-card .item-tile").width, style(".overlay-card .skill-key").width, style(".overlay-card .overlay-stat-value").fontSize];
    });
    assert.deepEqual(look, ["38px", "19px", "15px"]);
    await page.close();
  });
});
