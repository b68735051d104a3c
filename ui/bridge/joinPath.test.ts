import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, type InstalledFakeHost } from "../testing/fakeHost.ts";
import { joinPath } from "./joinPath.ts";

let host: InstalledFakeHost;
afterEach(() => host.remove());

describe("joinPath", () => {
  it("asks the path service to join the pieces and gives its answer", async () => {
    host = installFakeHost();
    await expect(joinPath("/home/ana/QR", "Menu.svg")).resolves.toBe("/home/ana/QR/Menu.svg");
    expect(host.calls).toEqual([
      {
        service: "path",
        operation: "join",
        body: { paths: ["/home/ana/QR", "Menu.svg"] },
        headers: undefined,
      },
    ]);
  });

  it.each([
    ["an answer that is not a path", () => null, "path join answered without a path"],
    [
      "a refusal",
      () => Promise.reject("Command path.join not allowed by ACL"),
      "Command path.join not allowed by ACL",
    ],
  ])("fails on %s", async (_, answer, text) => {
    host = installFakeHost({ handlers: { "path join": answer } });
    await expect(joinPath("/a", "b")).rejects.toBe(text);
  });
});
