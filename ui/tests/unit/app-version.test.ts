// @vitest-environment node
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { APP_VERSION } from "../../src/config";
import { cmakeProjectVersion } from "../../scripts/cmake-version.mjs";

// The version has one source, CMake's project version; everything else must follow it.
describe("the program's version", () => {
  const cmake = cmakeProjectVersion();

  it("is a dotted number read from the top CMakeLists.txt", () => {
    expect(cmake).toMatch(/^[0-9]+\.[0-9]+\.[0-9]+$/);
  });

  it("is the version the pages are built with", () => {
    expect(APP_VERSION).toBe(cmake);
  });

  it("is the version in package.json", () => {
    const pkg = JSON.parse(readFileSync(new URL("../../package.json", import.meta.url), "utf8")) as { version: string };
    expect(pkg.version).toBe(cmake);
  });
});
