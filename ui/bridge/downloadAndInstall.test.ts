import { afterEach, expect, it } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { downloadAndInstall, type DownloadEvent } from "./downloadAndInstall.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

const events: DownloadEvent[] = [
  { event: "Started", data: { contentLength: 3 } },
  { event: "Progress", data: { chunkLength: 3 } },
  { event: "Finished" },
];

it("hands the download's events over in order and lets go of the channel at its end", async () => {
  host = installFakeHost({ script: { downloadEvents: events } });
  const heard: DownloadEvent[] = [];
  await downloadAndInstall(5, (event) => heard.push(event));
  expect(heard).toEqual(events);
  expect(host.calls[0].body).toEqual({ onEvent: { __channel: expect.any(Number) }, rid: 5 });
  expect(host.listeners.size).toBe(0);
});

it("rejects with the host's text and stops listening when the call is refused at once", async () => {
  host = installFakeHost({
    handlers: {
      "updater download-and-install": () => {
        throw "resource id 5 is invalid";
      },
    },
  });
  await expect(downloadAndInstall(5, () => {})).rejects.toBe("resource id 5 is invalid");
  expect(host.listeners.size).toBe(0);
});
