import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  // The interface ships inside the program, not over a network: one bundle is fine.
  build: { outDir: "dist", emptyOutDir: true, chunkSizeWarningLimit: 2048 },
  test: {
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist", "e2e"],
    environment: "node",
  },
});
