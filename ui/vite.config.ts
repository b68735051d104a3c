import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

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
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist", "e2e"],
    environment: "node",
  },
}));
