import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { buildSettings } from "./buildSettings.ts";

const settings = buildSettings();

export default defineConfig(({ mode }) => ({
  plugins: [react()],
  resolve: {
    alias: [
      {
        // The drawing needs only renderToStaticMarkup: React's entry for browsers also bundles
        // the streaming renderer, as large again, which the page would parse at every start.
        find: /^react-dom\/server$/,
        replacement: fileURLToPath(
          new URL(
            `node_modules/react-dom/cjs/react-dom-server-legacy.browser.${mode === "production" ? "production" : "development"}.js`,
            import.meta.url,
          ),
        ),
      },
    ],
  },
  // The interface ships inside the program, not over a network: one bundle is fine.
  build: { outDir: "dist", emptyOutDir: true, chunkSizeWarningLimit: 2048 },
  // The version and the cloud service's address come from the host's build settings.
  define: {
    "import.meta.env.VEY_VERSION": JSON.stringify(settings.version),
    "import.meta.env.VEY_API_BASE_URL": JSON.stringify(settings.apiBaseUrl),
  },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist", "e2e"],
    environment: "node",
    setupFiles: ["testing/dialogPolyfill.ts"],
  },
}));
