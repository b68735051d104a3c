import { readFileSync } from "node:fs";

/**
 * What the interface's build takes from the settings that the host's build and the Makefile read
 * too (build-settings.env at the root), so that the interface and the host never disagree: the
 * program's version, and the cloud service's origin (the default of the host's VEY_CLOUD_ORIGIN
 * setting; the environment variable of the same name, which `make` passes to both builds,
 * chooses another). Read in Node by vite.config.ts.
 */
export interface BuildSettings {
  version: string;
  /** The cloud service's API: the origin and "/api/v1". */
  apiBaseUrl: string;
}

/**
 * The settings in `text`, NAME=value lines taken as written (lines that are empty or start with
 * "#" say nothing); throws when VERSION or CLOUD_ORIGIN is missing.
 */
export function readBuildSettings(
  text: string,
  environment: Record<string, string | undefined>,
): BuildSettings {
  const settings = new Map<string, string>();
  for (const line of text.split("\n")) {
    const equals = line.indexOf("=");
    if (equals > 0 && !line.startsWith("#")) {
      settings.set(line.slice(0, equals), line.slice(equals + 1));
    }
  }
  const version = settings.get("VERSION");
  const origin = settings.get("CLOUD_ORIGIN");
  if (version === undefined || origin === undefined) {
    throw new Error("build-settings.env names no VERSION or no CLOUD_ORIGIN");
  }
  return { version, apiBaseUrl: `${environment.VEY_CLOUD_ORIGIN || origin}/api/v1` };
}

/** The settings of this source tree and this process's environment. */
export function buildSettings(): BuildSettings {
  const text = readFileSync(new URL("../build-settings.env", import.meta.url), "utf8");
  return readBuildSettings(text, process.env);
}
