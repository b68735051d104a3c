/**
 * The cloud service's API: its https origin and "/api/v1", without a trailing slash. The host's
 * HTTP allow-list admits that origin with any path. A build may set another through the
 * environment variable VITE_VEY_API_BASE_URL.
 */
export const apiBaseUrl: string =
  (import.meta.env.VITE_VEY_API_BASE_URL as string | undefined) ?? "https://vantlex.com/api/v1";
