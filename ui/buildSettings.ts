import { readFileSync } from "node:fs";

/**
 * What the interface's build takes from the program's one build description, CMakeLists.txt, so
 * that the interface and the host never disagree: the project version, and the cloud service's
 * origin (the host's VEY_CLOUD_ORIGIN setting; the environment variable of the same name, which
 * `make` passes to both builds, chooses another). Read in Node by vite.config.ts.
 */
export interface BuildSettings {
  version: string;
  /** The cloud service's API: the origin and "/api/v1". */
  apiBaseUrl: string;
}

export function readBuildSettings(
  cmakeLists: string,
  environment: Record<string, string | undefined>,
): BuildSettings {
  const version = /^project\(vey VERSION (\S+)/m.exec(cmakeLists)?.[1];
  const origin = /^set\(VEY_CLOUD_ORIGIN "([^"]+)"/m.exec(cmakeLists)?.[1];
  if (version === undefined || origin === undefined) {
    throw new Error("CMakeLists.txt names no project version or no VEY_CLOUD_ORIGIN");
  }
  return { version, apiBaseUrl: `${environment.VEY_CLOUD_ORIGIN || origin}/api/v1` };
}

/** The settings of this source tree and this process's environment. */
export function buildSettings(): BuildSettings {
  const cmakeLists = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
  return readBuildSettings(cmakeLists, process.env);
}
