/**
 * The program's version as the About sheet shows it: the VERSION of build-settings.env,
 * which the host's configuration carries too (filled in by the build, see vite.config.ts).
 */
export const appVersion: string = import.meta.env.VEY_VERSION;
