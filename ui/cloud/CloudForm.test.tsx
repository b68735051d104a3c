// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { decodeSvg } from "../e2e/decodeQr.ts";
import { renderInLanguage } from "../testing/renderOwnedForm.tsx";
import { ContentForm } from "../editors/ContentForm.tsx";
import { emptyPayload } from "../qr-model/payload.ts";
import type { CloudPayload, Payload } from "../qr-model/payload.ts";
import { defaultStyle } from "../qr-model/style.ts";
import type { Style } from "../qr-model/style.ts";
import { setCloudAccount, signOut } from "./cloudAccountStore.ts";
import type { CloudCode } from "./cloudClient.ts";
import { payloadFromCode } from "./cloudPayload.ts";
import { installFakeCloud } from "../testing/fakeCloud.ts";
import type { FakeCloud } from "../testing/fakeCloud.ts";
import { testServer, testToken } from "../testing/cloudTestServer.ts";
import type { TestServer } from "../testing/cloudTestServer.ts";

const storedStyle: Style = { ...defaultStyle, bg: "#ffeecc", ecc: "H" };
const poster: CloudCode = {
  uuid: "p-1",
  public_url: "https://vtlx.io/p1",
  title: "Poster",
  qr_url: "https://example.com/summer",
  visits: 12,
  revision: 3,
  style: storedStyle,
};
const untitled: CloudCode = {
  uuid: "u-2",
  public_url: "https://vtlx.io/u2",
  title: null,
  qr_url: null,
  visits: 0,
  revision: 1,
};

let server: TestServer;
let cloud: FakeCloud;

beforeEach(() => {
  localStorage.clear();
  server = testServer([poster, untitled]);
  cloud = installFakeCloud(server.route);
  setCloudAccount({
    token: testToken,
    email: "me@example.com",
    codes: [],
    loading: false,
    error: null,
  });
});
afterEach(() => {
  cleanup();
  cloud.remove();
});

/** Renders the Content form of a cloud payload as its owner does, keeping payload and style. */
function renderForm(initial: Payload = emptyPayload("cloud"), style: Style = defaultStyle) {
  const seen = { payload: initial as CloudPayload, style };
  function Owner() {
    const [payload, setPayload] = useState(initial);
    const [current, setStyle] = useState(style);
    seen.payload = payload as CloudPayload;
    seen.style = current;
    return (
      <ContentForm
        payload={payload}
        onChange={setPayload}
        style={current}
        onStyleChange={setStyle}
      />
    );
  }
  renderInLanguage("en", <Owner />);
  return { seen, user: userEvent.setup() };
}

const select = () => screen.getByRole<HTMLSelectElement>("combobox");
const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const requestLine = () =>
  cloud.requests.map((r) => `${r.method} ${new URL(r.url).pathname.replace("/api/v1", "")}`);
const sent = (index: number) => JSON.parse(cloud.requests[index].body!);
const settled = () =>
  waitFor(() => expect(screen.getByRole<HTMLButtonElement>("button").disabled).toBe(false));

describe("signed out", () => {
  it("explains cloud codes, and signing out while shown switches to that", async () => {
    renderForm();
    await screen.findByRole("option", { name: "Poster" });
    await act(() => signOut());
    const pitch = document.querySelector(".cloud-pitch")!;
    expect(
      Array.from(pitch.children, (el) => `${el.tagName}${el.className && "." + el.className}`),
    ).toEqual(["H3", "P", "UL", "P.muted", "P.muted"]);
    expect(pitch.querySelector("h3")!.textContent).toBe("Cloud QR");
    expect(pitch.querySelectorAll("li")).toHaveLength(3);
    expect(pitch.textContent).toContain("Create an account at vantlex.com");
    expect(screen.queryByRole("combobox")).toBeNull();
  });
});

describe("signed in", () => {
  it("lists the codes, titled or by uuid, with the loading line while the list loads", async () => {
    const release = cloud.hold();
    renderForm();
    expect(screen.getByText("Loading your codes…").className).toBe("muted");
    release();
    await screen.findByRole("option", { name: "Poster" });
    expect(Array.from(select().options, (o) => [o.value, o.text])).toEqual([
      ["", "Create a new one…"],
      ["p-1", "Poster"],
      ["u-2", "u-2"],
    ]);
    expect(screen.queryByText("Loading your codes…")).toBeNull();
    expect(requestLine()).toEqual(["GET /qr-codes"]);
  });

  it("picking a code reads it again and takes its stored design", async () => {
    const { seen, user } = renderForm();
    await screen.findByRole("option", { name: "Poster" });
    server.codes[0] = { ...poster, visits: 13 };
    await user.selectOptions(select(), "p-1");
    await waitFor(() => expect(seen.style).toEqual(storedStyle));
    expect(seen.payload).toEqual({ ...payloadFromCode(poster), visits: 13 });
    expect(requestLine()).toEqual(["GET /qr-codes", "GET /qr-codes/p-1"]);
    expect(field("Printed link").value).toBe("https://vtlx.io/p1");
    expect(field("Printed link").readOnly).toBe(true);
    expect(screen.queryByLabelText("Name")).toBeNull();
    expect(field("Destination").value).toBe("https://example.com/summer");
    expect(screen.getByText("13 scans")).toBeTruthy();
    expect(screen.queryByText(/^No destination yet/)).toBeNull();
  });

  it("choosing the first option keeps the picked code's texts for a new one", async () => {
    const { seen, user } = renderForm(payloadFromCode(poster));
    await screen.findByRole("option", { name: "Poster" });
    await user.selectOptions(select(), "");
    expect(seen.payload).toEqual({
      ...payloadFromCode(poster),
      uuid: "",
      url: "",
      visits: 0,
      revision: 0,
    });
    expect(field("Name").value).toBe("Poster");
    expect(field("Destination").value).toBe("https://example.com/summer");
    expect(screen.getByRole("button", { name: "Create in the cloud" })).toBeTruthy();
  });

  it("saving with the destination emptied clears it, pushes the design and the revision", async () => {
    server.codes[1] = { ...untitled, qr_url: "https://example.com/old" };
    const { seen, user } = renderForm(payloadFromCode(untitled), storedStyle);
    await screen.findByRole("option", { name: "Poster" });
    await waitFor(() => expect(field("Destination").value).toBe("https://example.com/old"));
    await user.clear(field("Destination"));
    await user.click(screen.getByRole("button", { name: "Save destination" }));
    await waitFor(() => expect(seen.payload.revision).toBe(2));
    const body = sent(2);
    expect(Object.keys(body)).toEqual(["qr_url", "style", "svg", "expected_revision"]);
    expect(body).toMatchObject({ qr_url: null, style: storedStyle, expected_revision: 1 });
    expect((await decodeSvg(new TextEncoder().encode(body.svg))).toString()).toBe(
      untitled.public_url,
    );
    expect(screen.getByText(/^No destination yet/)).toBeTruthy();
  });

  it("a conflict shows the stored record and its design, and the message until the next action", async () => {
    const { seen, user } = renderForm(payloadFromCode({ ...poster, style: null }));
    await screen.findByRole("option", { name: "Poster" });
    await waitFor(() => expect(seen.style).toEqual(storedStyle));
    const changed: CloudCode = {
      ...poster,
      title: "Window",
      qr_url: "https://example.com/autumn",
      revision: 7,
      style: { ...storedStyle, bg: "#000000", fg: { type: "solid", color: "#ffffff" } },
    };
    server.codes[0] = changed;
    await user.clear(field("Destination"));
    await user.type(field("Destination"), "example.com/mine");
    await user.click(screen.getByRole("button", { name: "Save destination" }));
    const message = await screen.findByText(/^This code changed in Vantlex/);
    expect(message.className).toBe("error-line");
    expect(seen.payload).toEqual(payloadFromCode(changed));
    expect(seen.style).toEqual(changed.style);
    expect(field("Destination").value).toBe("https://example.com/autumn");
    expect(sent(2)).toMatchObject({ qr_url: "https://example.com/mine", expected_revision: 3 });
    await settled();
    expect(screen.getByText(/^This code changed in Vantlex/)).toBe(message);

    await user.click(screen.getByRole("button", { name: "Save destination" }));
    await waitFor(() => expect(screen.queryByText(/^This code changed in Vantlex/)).toBeNull());
    await waitFor(() => expect(seen.payload.revision).toBe(8));
    expect(sent(3)).toMatchObject({ qr_url: "https://example.com/autumn", expected_revision: 7 });
  });

  it("creating with empty inputs makes a code with neither, pushes the design, shows it picked", async () => {
    const { seen, user } = renderForm();
    await screen.findByRole("option", { name: "Poster" });
    await user.click(screen.getByRole("button", { name: "Create in the cloud" }));
    await screen.findByLabelText("Printed link");
    expect(requestLine()).toEqual([
      "GET /qr-codes",
      "POST /qr-codes",
      "PUT /qr-codes/new-1",
      "GET /qr-codes/new-1",
    ]);
    expect(sent(1)).toEqual({ title: null, qr_url: null });
    expect(Object.keys(sent(2))).toEqual(["style", "svg", "expected_revision"]);
    expect(sent(2).expected_revision).toBe(1);
    expect((await decodeSvg(new TextEncoder().encode(sent(2).svg))).toString()).toBe(
      "https://vtlx.io/n1",
    );
    expect(seen.payload).toMatchObject({ uuid: "new-1", url: "https://vtlx.io/n1", revision: 2 });
    expect(field("Printed link").value).toBe("https://vtlx.io/n1");
    expect(screen.getByText(/^No destination yet/)).toBeTruthy();
    expect(select().value).toBe("new-1");
  });

  it("a create whose design push fails leaves the new code listed but not picked", async () => {
    const { seen, user } = renderForm();
    await screen.findByRole("option", { name: "Poster" });
    await user.type(field("Name"), "  Menu ");
    server.fail.update = { status: 429, json: { error: { code: "rate_limited" } } };
    await user.click(screen.getByRole("button", { name: "Create in the cloud" }));
    expect((await screen.findByText("Too many requests in a row. Wait a moment.")).className).toBe(
      "error-line",
    );
    expect(sent(1)).toEqual({ title: "Menu", qr_url: null });
    expect(seen.payload.uuid).toBe("");
    expect(screen.getByRole("option", { name: "Menu" })).toBeTruthy();
  });

  it("a payload whose code is not listed still counts as picked; a refused re-read is stale", async () => {
    const foreign: CloudCode = {
      ...untitled,
      uuid: "other",
      public_url: "https://vtlx.io/o",
      visits: 5,
    };
    renderForm(payloadFromCode(foreign));
    expect(field("Printed link").value).toBe("https://vtlx.io/o");
    expect(screen.getByText("5 scans")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Save destination" })).toBeTruthy();
    expect((await screen.findByText(/^Could not check whether this code changed/)).className).toBe(
      "error-line",
    );
  });

  it("the store's failure shows muted while the form has none of its own, and gives way to it", async () => {
    server.fail.list = { status: 503, json: { error: { code: "service_unavailable" } } };
    const { user } = renderForm(payloadFromCode(poster));
    expect(
      (await screen.findByText("Vantlex could not answer. Try again in a moment.")).className,
    ).toBe("muted");
    server.fail.update = { status: 403, json: { error: { code: "forbidden" } } };
    await user.click(screen.getByRole("button", { name: "Save destination" }));
    await screen.findByText("Vantlex does not allow this account to do that.");
    expect(screen.queryByText("Vantlex could not answer. Try again in a moment.")).toBeNull();
  });

  it("a design whose link cannot be encoded fails like an unreachable service, sending nothing", async () => {
    const long = {
      ...poster,
      title: "Long",
      public_url: "https://vtlx.io/" + "x".repeat(3000),
      style: null,
    };
    server.codes.push({ ...long, uuid: "long" });
    const { user } = renderForm(payloadFromCode({ ...long, uuid: "long" }));
    await screen.findByRole("option", { name: "Poster" });
    await settled();
    const before = cloud.requests.length;
    await user.click(screen.getByRole("button", { name: "Save destination" }));
    expect(await screen.findByText(/^Vantlex could not be reached/)).toBeTruthy();
    expect(cloud.requests).toHaveLength(before);
  });
});
