// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderInLanguage } from "../testing/renderOwnedForm.tsx";
import type { LanguageCode } from "../app/languages.ts";
import { CloudAccountPanel } from "./CloudAccountPanel.tsx";
import { cloudAccountStore, setCloudAccount, tokenStorageKey } from "./cloudAccountStore.ts";
import { installFakeCloud } from "../testing/fakeCloud.ts";
import type { FakeCloud } from "../testing/fakeCloud.ts";
import { testServer, testToken } from "../testing/cloudTestServer.ts";
import type { TestServer } from "../testing/cloudTestServer.ts";

let server: TestServer;
let cloud: FakeCloud;

beforeEach(() => {
  localStorage.clear();
  server = testServer();
  cloud = installFakeCloud(server.route);
  setCloudAccount({ token: null, email: "", codes: [], loading: false, error: null });
});
afterEach(() => {
  cleanup();
  cloud.remove();
});

const inputs = () => ({
  email: screen.getByPlaceholderText<HTMLInputElement>(/^Email$/),
  password: screen.getByPlaceholderText<HTMLInputElement>(/^(Password|Contraseña)$/),
});

describe("CloudAccountPanel", () => {
  it.each([
    ["", "pw", true],
    ["   ", "pw", true],
    ["me@example.com", "", true],
    ["me@example.com", "   ", false],
    [" me@example.com ", "pw", false],
  ])("with e-mail %j and password %j the button is disabled: %s", async (email, password, off) => {
    renderInLanguage("en", <CloudAccountPanel />);
    const user = userEvent.setup();
    if (email) await user.type(inputs().email, email);
    if (password) await user.type(inputs().password, password);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Connect" }).disabled).toBe(off);
  });

  it("signs in with the e-mail trimmed and the password as typed, then shows the account", async () => {
    server.password = "  pw ";
    renderInLanguage("en", <CloudAccountPanel />);
    const user = userEvent.setup();
    expect(screen.getByText(/^Not connected\./).className).toBe("muted account-line");
    const { email, password } = inputs();
    expect(email.getAttribute("spellcheck")).toBe("false");
    expect(password.type).toBe("password");
    await user.type(email, "  me@example.com ");
    await user.type(password, "  pw ");
    await user.click(screen.getByRole("button", { name: "Connect" }));
    expect(await screen.findByRole("button", { name: "Disconnect" })).toBeTruthy();
    expect(JSON.parse(cloud.requests[0].body!)).toMatchObject({
      email: "me@example.com",
      password: "  pw ",
    });
    expect(screen.getByText("me@example.com").className).toBe("muted");
    expect(cloud.secrets.get(tokenStorageKey)).toBe(testToken);

    await user.click(screen.getByRole("button", { name: "Disconnect" }));
    await screen.findByText(/^Not connected\./);
    expect(inputs().email.value).toBe("");
    expect(inputs().password.value).toBe("");
    expect(cloud.secrets.size).toBe(0);
  });

  it.each<[LanguageCode, string, string]>([
    [
      "en",
      "Connecting…",
      "Could not sign in with those details. It asks for the account email, not the username.",
    ],
    [
      "es",
      "Conectando…",
      "No se ha podido entrar con esos datos. Se pide el email de la cuenta, no el nombre de usuario.",
    ],
  ])(
    "refused (%s): busy while it runs, then the message, the texts kept",
    async (lang, busy, message) => {
      let answer!: () => void;
      cloud.route = (request) =>
        new Promise((resolve) => (answer = () => resolve(server.route(request) as never)));
      renderInLanguage(lang, <CloudAccountPanel />);
      const user = userEvent.setup();
      await user.type(inputs().email, "me@example.com");
      await user.type(inputs().password, "wrong");
      await user.click(screen.getAllByRole("button")[0]);
      const button = screen.getByRole<HTMLButtonElement>("button", { name: busy });
      expect(button.disabled).toBe(true);
      answer();
      expect((await screen.findByText(message)).className).toBe("error-line");
      expect(inputs().email.value).toBe("me@example.com");
      expect(inputs().password.value).toBe("wrong");
      expect(cloudAccountStore).toMatchObject({ token: null, error: "vantlex.err.credentials" });
      await waitFor(() => expect(button.disabled).toBe(false));
    },
  );

  it("follows the store: a token restored at start shows the account", async () => {
    renderInLanguage("en", <CloudAccountPanel />);
    setCloudAccount({ token: "kept", email: "kept@example.com" });
    expect(await screen.findByText("kept@example.com")).toBeTruthy();
    expect(screen.getByText("Vantlex account").tagName).toBe("SPAN");
  });
});
