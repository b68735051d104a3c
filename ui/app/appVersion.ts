/** The program's version as the About sheet shows it; the host's configuration carries the same. */
export const appVersion = "0.5.0";
