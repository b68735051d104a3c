import { invoke } from "./invoke.ts";

/** The host's join of path pieces with the platform's separator, normalised without the disk. */
export async function joinPath(...paths: string[]): Promise<string> {
  const joined = await invoke("path", "join", { paths });
  if (typeof joined !== "string") throw "path join answered without a path";
  return joined;
}
