// Serves the built pages the way the desktop shell does (same policy header) and answers the
// browser preview's reference requests from the sample packs.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { productionPolicy, serviceHost } from "./content-policy.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
export const DIST_DIR = resolve(here, "../dist");
export const FIXTURES_DIR = resolve(here, "../../tests/fixtures/reference");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".json": "application/json; charset=utf-8",
};

function send(response, status, type, body, policy) {
  response.writeHead(status, {
    "Content-Type": type,
    "Content-Security-Policy": policy,
    "Cache-Control": "no-store",
    "X-Content-Type-Options": "nosniff",
  });
  response.end(body);
}

// Resolves a request path inside `root`, or undefined when it would leave it.
function fileInside(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return undefined;
  }
  if (decoded.includes("\0")) return undefined;
  const file = normalize(join(root, decoded === "/" ? "index.html" : decoded));
  return file.startsWith(root + sep) ? file : undefined;
}

async function reference(url, fixturesDir) {
  const id = url.searchParams.get("championId") ?? "";
  // Digits only: the id becomes a file name.
  if (!/^[1-9][0-9]{0,9}$/.test(id)) return { status: 400, body: JSON.stringify({ error: "Invalid champion id" }) };
  try {
    return { status: 200, body: await readFile(join(fixturesDir, `${id}.json`)) };
  } catch {
    return { status: 404, body: JSON.stringify({ error: "No reference pack for this champion" }) };
  }
}

export function startPreviewServer({
  port = 4173,
  host = "127.0.0.1",
  distDir = DIST_DIR,
  fixturesDir = FIXTURES_DIR,
  policyHost = serviceHost(),
  nonce = undefined,
} = {}) {
  const policy = productionPolicy(policyHost, nonce);
  const withNonce = (html) =>
    html.replace(/<script\b/g, `<script nonce="${nonce}"`).replace(/<link rel="stylesheet"/g, `<link rel="stylesheet" nonce="${nonce}"`);
  const server = createServer(async (request, response) => {
    try {
      const url = new URL(request.url ?? "/", "http://preview.invalid");
      if (request.method !== "GET" && request.method !== "HEAD") {
        send(response, 405, "text/plain; charset=utf-8", "Method not allowed", policy);
        return;
      }
      if (url.pathname === "/api/companion/reference") {
        const { status, body } = await reference(url, fixturesDir);
        send(response, status, TYPES[".json"], body, policy);
        return;
      }
      const file = fileInside(distDir, url.pathname);
      if (!file) {
        send(response, 404, "text/plain; charset=utf-8", "Not found", policy);
        return;
      }
      let body = await readFile(file).catch(() => undefined);
      if (body !== undefined && nonce && file.endsWith(".html")) body = withNonce(body.toString("utf8"));
      if (body === undefined) send(response, 404, "text/plain; charset=utf-8", "Not found", policy);
      else send(response, 200, TYPES[extname(file)] ?? "application/octet-stream", body, policy);
    } catch {
      send(response, 500, "text/plain; charset=utf-8", "Preview server error", policy);
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const address = server.address();
      resolvePromise({
        url: `http://${host}:${address.port}/`,
        policy,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = Number(process.env.PORT ?? 4173);
  const { url } = await startPreviewServer({ port });
  console.log(`Browser preview at ${url} (overlay: ${url}index.html?window=overlay)`);
}
