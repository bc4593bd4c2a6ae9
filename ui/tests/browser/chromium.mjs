// Debian's Chromium for the browser checks, with the maker's images answered locally: the
// sample packs point at the maker's host, which a test machine cannot reach.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serviceHost } from "../../preview-server/content-policy.mjs";

export const ARTIFACTS = resolve(fileURLToPath(new URL(".", import.meta.url)), "../../../artifacts");
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A small image of its own, drawn by the browser itself.
async function sampleImage(context) {
  const page = await context.newPage();
  const data = await page.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    const g = canvas.getContext("2d");
    const fill = g.createLinearGradient(0, 0, 64, 64);
    fill.addColorStop(0, "#3c5a3a");
    fill.addColorStop(1, "#1b2430");
    g.fillStyle = fill;
    g.fillRect(0, 0, 64, 64);
    return canvas.toDataURL("image/webp").split(",")[1];
  });
  await page.close();
  return Buffer.from(data, "base64");
}

export async function launchBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const profile = mkdtempSync(join(tmpdir(), "corvantis-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    timeout: 60_000,
  });
  const image = await sampleImage(context);
  await context.route(`https://${serviceHost()}/game/**`, (route) =>
    route.fulfill({ status: 200, contentType: "image/webp", body: image }),
  );
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens a page and records every console error, page error and policy violation on it.
export async function openPage(context, address, viewport, page = undefined) {
  page ??= await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(address, { waitUntil: "load" });
  await page.evaluate(() => document.fonts.ready);
  return { page, problems };
}
