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

// The content model stays usable without React (benchmarks, other renderers).
const noReact = {
  regex: "^react(-dom)?(/.*)?$",
  message: "qr-model/ imports no React.",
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
    },
  },
  {
    files: ["bridge/**"],
    rules: { "no-restricted-imports": "off", "no-restricted-syntax": "off" },
  },
  {
    files: ["qr-model/**"],
    rules: {
      "no-restricted-imports": ["error", { patterns: [hostBoundary, noReact] }],
      "no-restricted-syntax": [
        "error",
        hostBoundaryImport,
        { selector: "JSXElement, JSXFragment", message: noReact.message },
      ],
    },
  },
);
