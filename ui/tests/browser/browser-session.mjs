// One preview server and one Chromium (Debian's) per test file, set up before its tests and
// taken down after them; screenshots go to the repository's artifacts/ folder.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startPreviewServer } from "../../preview-server/server.mjs";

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

// The returned session's `server` and `context` are set once the file's tests run.
export function browserSession() {
  const session = { server: undefined, context: undefined };
  let profile;
  before(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    session.server = await startPreviewServer({ port: 0 });
    profile = mkdtempSync(join(tmpdir(), "corvantis-chromium-"));
    session.context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_FLAGS,
      viewport: { width: 1280, height: 800 },
      timeout: 60_000,
    });
  });
  after(async () => {
    await session.context?.close();
    await session.server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });
  return session;
}
