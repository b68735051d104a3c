import js from "@eslint/js";
import globals from "globals";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// Only the modules of bridge/ talk to the host: everything else goes through their functions.
const hostBoundary = {
  regex: "(^|/)bridge/(invoke|hostEntry)(\\.ts)?$",
  message: "Only ui/bridge/ reaches the host; call one of its functions instead.",
};

// A dynamic import of the same modules, which no-restricted-imports does not see.
const hostBoundaryImport = {
  selector: "ImportExpression[source.value=/(^|\\/)bridge\\/(invoke|hostEntry)(\\.ts)?$/]",
  message: hostBoundary.message,
};

// Nor does any other module read the host's entry point off the page by itself.
const hostEntryMessage =
  "Only ui/bridge/ reads window.__veyHost; call one of its functions instead.";

// The content model stays usable without React (benchmarks, other renderers).
const noReact = {
  regex: "^react(-dom)?(/.*)?$",
  message: "qr-model/ imports no React.",
};

// The drawing's React lives in two modules; the rest of render/ works on plain SVG and bytes.
const renderReact = {
  regex: noReact.regex,
  message: "Within render/, only QrSvg.tsx and svgMarkup.ts use React.",
};

// The rules of a folder kept free of React: the host boundary, and no React by import or JSX.
const withoutReact = (react) => ({
  "no-restricted-imports": ["error", { patterns: [hostBoundary, react] }],
  "no-restricted-syntax": [
    "error",
    hostBoundaryImport,
    { selector: "JSXElement, JSXFragment", message: react.message },
  ],
});

// Test code: the tests, the fakes and fixtures they share, and the browser suites.
const testCode = ["**/*.test.{ts,tsx}", "testing/**", "e2e/**"];

// The program never ships a fake or a fixture.
const testSupport = {
  regex: "(^|/)(testing|e2e)/",
  message: "testing/ and e2e/ are for tests only.",
};

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ["**/*.{ts,tsx,js}"],
    languageOptions: {
      ecmaVersion: 2024,
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/consistent-type-imports": "error",
      "no-restricted-imports": ["error", { patterns: [hostBoundary] }],
      "no-restricted-syntax": ["error", hostBoundaryImport],
      "no-restricted-globals": ["error", { name: "__veyHost", message: hostEntryMessage }],
      "no-restricted-properties": ["error", { property: "__veyHost", message: hostEntryMessage }],
      // A rule of its own, so that it holds alongside the folder rules of no-restricted-imports.
      "@typescript-eslint/no-restricted-imports": ["error", { patterns: [testSupport] }],
    },
  },
  {
    files: testCode,
    rules: { "@typescript-eslint/no-restricted-imports": "off" },
  },
  {
    files: ["bridge/**"],
    rules: {
      "no-restricted-imports": "off",
      "no-restricted-syntax": "off",
      "no-restricted-globals": "off",
      "no-restricted-properties": "off",
    },
  },
  {
    // The host's stand-in installs its entry point, typed as the bridge types it.
    files: ["testing/fakeHost.ts"],
    rules: {
      "no-restricted-imports": "off",
      "no-restricted-globals": "off",
      "no-restricted-properties": "off",
    },
  },
  {
    // The browser suites look at the entry point that the real or the fake host installed.
    files: ["e2e/**"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off" },
  },
  { files: ["qr-model/**"], rules: withoutReact(noReact) },
  {
    files: ["render/**"],
    ignores: ["render/QrSvg.tsx", "render/svgMarkup.ts", "**/*.test.{ts,tsx}"],
    rules: withoutReact(renderReact),
  },
);
