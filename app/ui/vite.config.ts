import { defineConfig } from "vitest/config";

// The bundle is embedded into the editor and served from its own origin, so
// asset paths stay relative and the output lands in dist/ for the C++ build.
export default defineConfig({
  base: "./",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
  },
  // The House workbench's browser samples are the core's own preset and style files.
  server: { host: "127.0.0.1", fs: { allow: [".", "../tw-core/house/testdata"] } },
  preview: { host: "127.0.0.1" },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
    // A test waits for what it needs; a minute is the limit on a busy machine
    // (the runner's own defaults are a few seconds).
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
