// Values that vite.config.ts fills in from the host's build settings.
interface ImportMetaEnv {
  readonly VEY_VERSION: string;
  readonly VEY_API_BASE_URL: string;
}
