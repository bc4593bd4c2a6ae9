// The program's version has one source: the project version in the top CMakeLists.txt. The
// pages' build and tests read it from there, also when npm runs outside CMake.
import { readFileSync } from "node:fs";

export function cmakeProjectVersion() {
  const cmake = readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8");
  const found = /project\(\s*[\w-]+[^)]*?\bVERSION\s+([0-9]+(?:\.[0-9]+)*)/.exec(cmake);
  if (!found) throw new Error("no project VERSION in CMakeLists.txt");
  return found[1];
}
