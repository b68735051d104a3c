import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Tests of the real program (the C++ host with its embedded interface in WebKitGTK), one program
// at a time. Run under a display that does not reset between programs, for instance:
//   xvfb-run -a -s "-screen 0 1600x1100x24 -noreset" npx vitest run --config e2e/host/vitest.config.ts
export default defineConfig({
  cacheDir: fileURLToPath(new URL("../../node_modules/.vite-host", import.meta.url)),
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["**/*.spec.ts"],
    environment: "node",
    pool: "forks",
    maxWorkers: 1,
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
