// The browser checks: build when needed, then run them in Debian's Chromium. Each test file
// starts and stops its own preview server.
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");
const step = (args) => spawnSync(process.execPath, args, { cwd: root, stdio: "inherit" }).status ?? 1;

const built = step([join("scripts", "build-if-needed.mjs")]);
if (built !== 0) process.exit(built);
const files = readdirSync(join(root, "tests", "browser"))
  .filter((f) => f.endsWith(".test.mjs"))
  .map((f) => join("tests", "browser", f));
process.exit(step(["--test", "--test-concurrency=1", ...files]));
