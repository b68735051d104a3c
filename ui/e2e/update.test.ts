import { describe, expect, it } from "vitest";
import { sessionPerTest } from "./sessionPerTest.ts";
import { hostCalls } from "./fakeHost.ts";

const openSession = sessionPerTest();

const notes = "Faster exports\nA new contact form\n\n- fixes";

describe("update sheet", () => {
  it("opens from the toolbar with the notes' lines, and after a refused package offers a retry", async () => {
    const session = await openSession({
      host: {
        update: { rid: 7, version: "0.6.0", body: notes },
        downloadEvents: [
          { event: "Started", data: { contentLength: 1000 } },
          { event: "Progress", data: { chunkLength: 1000 } },
          { event: "Finished" },
        ],
        downloadError: "the update signature does not match the package",
      },
    });
    const { page } = session;
    await page.locator(".update-btn").click();
    const sheet = page.locator("dialog", {
      has: page.locator("h2", { hasText: "Vey 0.6.0 available" }),
    });
    const shown = sheet.locator(".update-notes");
    expect(await shown.evaluate((node) => node.textContent)).toBe(notes);
    expect(await shown.evaluate((node) => getComputedStyle(node).whiteSpace)).toBe("pre-wrap");
    // Four lines of text stand one under another.
    const lineHeight = await shown.evaluate((node) =>
      parseFloat(getComputedStyle(node).lineHeight),
    );
    expect((await shown.boundingBox())!.height).toBeGreaterThanOrEqual(lineHeight * 4 - 1);

    await sheet.getByRole("button", { name: "Update and restart" }).click();
    await sheet.locator(".update-error").waitFor();
    expect(await sheet.locator(".update-error").textContent()).toBe(
      "The update could not be downloaded. Try again later; the app works exactly as before.",
    );
    const buttons = sheet.locator(".sheet-choices button");
    expect(
      await buttons.evaluateAll((all) => all.map((b) => (b as HTMLButtonElement).disabled)),
    ).toEqual([false, false]);
    const installs = await hostCalls(page, "updater", "download-and-install");
    expect(installs.map((call) => (call.args as { rid: number }).rid)).toEqual([7]);
    expect(await hostCalls(page, "process", "restart")).toEqual([]);

    await sheet.getByRole("button", { name: "Not now" }).click();
    expect(await sheet.evaluate((dialog) => (dialog as HTMLDialogElement).open)).toBe(false);
  });
});
