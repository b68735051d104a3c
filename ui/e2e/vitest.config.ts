import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Browser tests of the built interface: one browser at a time, in one forked worker.
export default defineConfig({
  // Keep the cache beside the interface's own instead of in a node_modules folder under e2e/.
  cacheDir: fileURLToPath(new URL("../node_modules/.vite-e2e", import.meta.url)),
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["**/*.test.ts"],
    environment: "node",
    pool: "forks",
    maxWorkers: 1,
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    teardownTimeout: 30_000,
  },
});
