import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";
import { cmakeProjectVersion } from "./scripts/cmake-version.mjs";

const fontFiles = fileURLToPath(new URL("./node_modules/@fontsource-variable/inter/files", import.meta.url));

// The maker's service host: the same build setting (and default) the shell's policy uses.
const serviceHost = process.env.CORVANTIS_SERVICE_HOST || "companion.corvantis.gg";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: {
    __CORVANTIS_SERVICE_HOST__: JSON.stringify(serviceHost),
    // A release of another version names it (CORVANTIS_VERSION, as CMake's setting does).
    __CORVANTIS_VERSION__: JSON.stringify(process.env.CORVANTIS_VERSION || cmakeProjectVersion()),
  },
  base: "/",
  resolve: { alias: { "@inter-files": fontFiles } },
  // The program serves these files under its own scheme; the update socket is the one address
  // its development policy lets the pages reach.
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
    hmr: { protocol: "ws", host: "127.0.0.1", port: 1420 },
    cors: { origin: ["corvantis://app"] },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The policy has no data: source, so every asset must be a file of its own.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    sourcemap: false,
    rollupOptions: {
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/unit/setup.ts"],
    restoreMocks: true,
    // A guard against hangs only: on a busy machine the first test of a file also pays for its imports.
    testTimeout: 30_000,
  },
});
