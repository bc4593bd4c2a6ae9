// Builds the pages unless dist/ is newer than every source file of the build.
import { spawnSync } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");
const inputs = ["src", "public", "index.html", "vite.config.ts", "package.json", "package-lock.json", "tsconfig.json", "scripts/cmake-version.mjs", "../CMakeLists.txt"];

function newest(path) {
  let stat;
  try {
    stat = statSync(path);
  } catch {
    return 0;
  }
  if (!stat.isDirectory()) return stat.mtimeMs;
  return Math.max(stat.mtimeMs, ...readdirSync(path).map((name) => newest(join(path, name))));
}

const built = newest(join(root, "dist", "index.html"));
const changed = Math.max(...inputs.map((p) => newest(join(root, p))));
if (built === 0 || changed > built) {
  // The program's own build takes the same lock on the ui folder while it rebuilds dist/.
  const flock = spawnSync("flock", ["--version"], { stdio: "ignore" }).status === 0;
  const command = flock ? ["flock", [root, "npm", "run", "build"]] : ["npm", ["run", "build"]];
  const result = spawnSync(command[0], command[1], { cwd: root, stdio: "inherit" });
  if (result.status !== 0) process.exit(result.status ?? 1);
}
