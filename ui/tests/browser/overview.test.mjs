// The Overview in the browser preview: packs fetched from the page's own address.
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

// Opens the Overview with no stored preferences, recording the champion of every pack request.
async function openOverview(prepare = async () => {}) {
  const page = await browser.context.newPage();
  const requested = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.pathname === "/api/companion/reference") requested.push(url.searchParams.get("championId"));
  });
  await prepare(page);
  const opened = await openPage(browser.context, server.url, undefined, page);
  return { ...opened, requested };
}

const build = (page) => page.locator(".build-reference");
const trigger = (page) => page.locator(".champion-trigger");
const clearStored = (page) => page.evaluate(() => localStorage.clear());

describe("overview in the browser preview", () => {
  it("requests the default champion and shows its build with the hero art", async () => {
    const { page, problems, requested } = await openOverview();
    await build(page).getByText("Kraken Slayer").waitFor();
    assert.deepEqual(requested, ["222"]);
    assert.match(await trigger(page).textContent(), /^Jinx/);
    assert.equal(await page.locator(".summary-strip").getByText("Patch 14.23").count(), 1);
    await page.locator(".hero-art").waitFor();
    assert.ok(await page.locator(".hero-art").evaluate((img) => img.complete && img.naturalWidth > 0), "the hero art loaded");
    await page.getByText("Later item alternatives").click();
    await page.getByText("Options across this champion and role. Choose for your matchup.").waitFor();
    await page.screenshot({ path: join(ARTIFACTS, "preview-overview.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  it("requests a chosen champion, and a reload keeps it", async () => {
    const { page, problems, requested } = await openOverview();
    try {
      await build(page).getByText("Kraken Slayer").waitFor();
      await trigger(page).click();
      await page.getByRole("searchbox", { name: "Search champions" }).fill("cait");
      await page.locator("#champion-options").getByRole("button", { name: "Caitlyn" }).click();
      await page.locator(".champion-trigger", { hasText: "Caitlyn" }).waitFor();
      await build(page).getByText("Navori Flickerblade").waitFor();
      assert.deepEqual(requested, ["222", "51"]);
      // Caitlyn's pack has one ranked role, so the role choice is gone.
      assert.equal(await page.getByRole("group", { name: "Build reference role" }).count(), 0);
      await page.screenshot({ path: join(ARTIFACTS, "preview-overview-caitlyn.png") });

      requested.length = 0;
      await page.reload({ waitUntil: "load" });
      await build(page).getByText("Navori Flickerblade").waitFor();
      assert.match(await trigger(page).textContent(), /^Caitlyn/);
      assert.deepEqual(requested, ["51"]);
      assert.deepEqual(problems, []);
    } finally {
      await clearStored(page);
      await page.close();
    }
  });

  for (const { name, answer } of [
    { name: "a server error", answer: { status: 500, contentType: "application/json", body: "{}" } },
    {
      name: "a pack that fails the check",
      answer: {
        status: 200,
        contentType: "application/json",
        body: JSON.stringify({ ...JSON.parse(readFileSync(join(FIXTURES_DIR, "222.json"), "utf8")), schemaVersion: 2 }),
      },
    },
  ]) {
    it(`shows the references unavailable on ${name}, and Try again fetches again`, async () => {
      let failing = true;
      const { page, problems, requested } = await openOverview((p) =>
        p.route("**/api/companion/reference?*", (route) => (failing ? route.fulfill(answer) : route.fallback())),
      );
      const unavailable = page.locator(".reference-unavailable");
      await unavailable.getByText("Build references unavailable").waitFor();
      assert.match(await unavailable.textContent(), /We couldn’t reach Corvantis\. Check your connection and try again\./);
      if (name === "a server error") await page.screenshot({ path: join(ARTIFACTS, "preview-overview-unavailable.png") });
      assert.deepEqual(requested, ["222"]);
      failing = false;
      await unavailable.getByRole("button", { name: "Try again" }).click();
      await build(page).getByText("Kraken Slayer").waitFor();
      assert.deepEqual(requested, ["222", "222"]);
      assert.equal(await unavailable.count(), 0);
      // The refused answer's status is the only complaint of the page.
      assert.deepEqual(problems.filter((p) => !p.includes("status of 500")), []);
      await page.close();
    });
  }

  it("hides the hero art when its image fails", async () => {
    const { page, problems } = await openOverview((p) => p.route("**/splash/**", (route) => route.fulfill({ status: 404, body: "" })));
    await build(page).waitFor();
    await page.waitForFunction(() => document.querySelector(".hero-art") === null);
    assert.equal(await page.locator(".hero").count(), 1);
    assert.deepEqual(problems.filter((p) => !p.includes("404")), []);
    await page.close();
  });
});
