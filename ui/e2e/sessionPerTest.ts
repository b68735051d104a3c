import type { Browser } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";
import { launchChromium, openSession, serveDist } from "./appSession.ts";
import type { Session, SessionOptions } from "./appSession.ts";
import type { StaticServer } from "./staticServer.ts";

/**
 * The browser set-up of a test file whose tests each open their own sessions: the built
 * interface is served and Chromium launched before the file's tests and both closed after them,
 * and every session a test opened is closed when the test ends. Call it at the file's top level;
 * the function it returns opens a session (see `openSession`).
 */
export function sessionPerTest(): (options?: SessionOptions) => Promise<Session> {
  let server: StaticServer;
  let browser: Browser;
  const opened: Session[] = [];
  beforeAll(async () => {
    [server, browser] = await Promise.all([serveDist(), launchChromium()]);
  });
  afterAll(async () => {
    await browser.close();
    await server.close();
  });
  afterEach(async () => {
    await Promise.all(opened.splice(0).map((session) => session.close()));
  });
  return async (options) => {
    const session = await openSession(browser, server.url, options);
    opened.push(session);
    return session;
  };
}
