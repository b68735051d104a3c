import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { buildSettings } from "./buildSettings.ts";

const settings = buildSettings();

export default defineConfig({
  plugins: [react()],
  // The interface ships inside the program, not over a network: one bundle is fine, apart from
  // what is imported on first use (the renderer of exported files).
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
  },
});
