/**
 * The cloud service's API: its https origin and "/api/v1", without a trailing slash. The host's
 * HTTP allow-list admits that origin with any path; both come from the one build setting
 * VEY_CLOUD_ORIGIN (filled in by the build, see vite.config.ts).
 */
export const apiBaseUrl: string = import.meta.env.VEY_API_BASE_URL;
