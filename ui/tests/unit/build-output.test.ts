// @vitest-environment node
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { build } from "vite";

const root = resolve(__dirname, "../..");
let outDir: string;
let files: string[];

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [relative(outDir, path)];
  });
}

// A data: address needs a media type or a comma right after the scheme; object keys named
// "data" in the script are followed by neither.
const DATA_ADDRESS = /data:(?:[a-z]+\/[a-z0-9.+-]+[;,]|,)/i;

describe("production build", () => {
  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), "corvantis-dist-"));
    await build({ root, logLevel: "silent", build: { outDir, emptyOutDir: true } });
    files = walk(outDir).sort();
  }, 120_000);
  afterAll(() => rmSync(outDir, { recursive: true, force: true }));

  it("holds exactly the nine page files", () => {
    const pattern = (name: string) => files.filter((f) => new RegExp(name).test(f));
    expect(pattern("^index\\.html$")).toHaveLength(1);
    expect(pattern("^brand\\.svg$")).toHaveLength(1);
    expect(pattern("^assets/[\\w-]+-[\\w-]{8}\\.js$")).toHaveLength(1);
    expect(pattern("^assets/[\\w-]+-[\\w-]{8}\\.css$")).toHaveLength(1);
    const fonts = pattern("^assets/inter-[a-z-]+-wght-normal-[\\w-]{8}\\.woff2$");
    expect(fonts.map((f) => f.replace(/^assets\/inter-|-wght-normal.*$/g, "")).sort()).toEqual(
      ["cyrillic", "cyrillic-ext", "latin", "latin-ext", "vietnamese"],
    );
    expect(files).toHaveLength(9);
  });

  it("has no data: address and no inline script, and loads its assets from root-relative addresses", () => {
    for (const file of files.filter((f) => /\.(html|js|css|svg)$/.test(f))) {
      expect(DATA_ADDRESS.test(readFileSync(join(outDir, file), "utf8")), file).toBe(false);
    }
    const html = readFileSync(join(outDir, "index.html"), "utf8");
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0]![1]).toMatch(/type="module"/);
    expect(scripts[0]![1]).toMatch(/crossorigin/);
    expect(scripts[0]![2]!.trim()).toBe("");
    expect(html).not.toMatch(/<style\b/);
    expect(html).not.toMatch(/\son[a-z]+=/i);
    const script = files.find((f) => f.endsWith(".js"))!;
    const style = files.find((f) => f.endsWith(".css"))!;
    expect(html).toContain(`src="/${script}"`);
    expect(html).toContain(`href="/${style}"`);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<div id="root"><\/div>/);
    expect(html).toMatch(/<link rel="icon" type="image\/svg\+xml" href="\/brand\.svg"/);
  });

  it("declares each font subset once in the style sheet and points it at its own file", () => {
    const css = readFileSync(join(outDir, files.find((f) => f.endsWith(".css"))!), "utf8");
    const sources = [...css.matchAll(/url\(([^)]+\.woff2)\)/g)].map((m) => m[1]!.replace(/^["']|["']$/g, ""));
    const fonts = files.filter((f) => f.endsWith(".woff2")).map((f) => `/${f}`);
    expect(sources.sort()).toEqual(fonts.sort());
  });
});
