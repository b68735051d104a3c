// @vitest-environment jsdom
import { StrictMode, useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Sheet } from "./Sheet.tsx";

afterEach(cleanup);

function dialog(): HTMLDialogElement {
  const element = document.querySelector("dialog");
  if (!element) throw new Error("no dialog in the page");
  return element;
}

/** An owner as the window has one: a button that opens the sheet, `onClose` that clears the flag. */
function Owner({ dismissible, onClosed }: { dismissible?: boolean; onClosed?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <Sheet
        open={open}
        dismissible={dismissible}
        onClose={() => {
          onClosed?.();
          setOpen(false);
        }}
      >
        <button onClick={() => setOpen(false)}>done</button>
      </Sheet>
    </>
  );
}

describe("Sheet", () => {
  it("keeps its content rendered while closed and shows it as a modal once open", () => {
    const { rerender } = render(
      <Sheet open={false}>
        <p>inside</p>
      </Sheet>,
    );
    expect(screen.getByText("inside")).toBeTruthy();
    expect(dialog().open).toBe(false);

    rerender(
      <Sheet open>
        <p>inside</p>
      </Sheet>,
    );
    expect(dialog().open).toBe(true);
  });

  it("is shown from the first render when it starts open, also under StrictMode", () => {
    render(
      <StrictMode>
        <Sheet open>content</Sheet>
      </StrictMode>,
    );
    expect(dialog().open).toBe(true);
  });

  it.each([
    ["the default", undefined, "sheet"],
    ["the wide bulk sheet", "sheet wide", "sheet wide"],
  ])("carries %s class", (_, className, expected) => {
    render(<Sheet open className={className} />);
    expect(dialog().className).toBe(expected);
  });

  it("closes when the owner's flag turns false and reports the close once", async () => {
    const closed = vi.fn();
    const user = userEvent.setup();
    render(<Owner onClosed={closed} />);
    await user.click(screen.getByText("open"));
    expect(dialog().open).toBe(true);

    await user.click(screen.getByText("done"));
    expect(dialog().open).toBe(false);
    await waitFor(() => expect(closed).toHaveBeenCalledTimes(1));
  });

  it.each([
    [true, false, 1],
    [false, true, 0],
  ])("with dismissible %s, Escape leaves it open: %s", async (dismissible, staysOpen, closes) => {
    const closed = vi.fn();
    const user = userEvent.setup();
    render(<Owner dismissible={dismissible} onClosed={closed} />);
    await user.click(screen.getByText("open"));

    await user.keyboard("{Escape}");
    await user.keyboard("{Escape}");
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(dialog().open).toBe(staysOpen);
    expect(closed).toHaveBeenCalledTimes(closes);
  });

  it("opens again after Escape closed it", async () => {
    const user = userEvent.setup();
    render(<Owner />);
    await user.click(screen.getByText("open"));
    await user.keyboard("{Escape}");
    await waitFor(() => expect(dialog().open).toBe(false));

    await user.click(screen.getByText("open"));
    expect(dialog().open).toBe(true);
  });

  it("ignores a click on the backdrop", async () => {
    const closed = vi.fn();
    const user = userEvent.setup();
    render(<Owner onClosed={closed} />);
    await user.click(screen.getByText("open"));

    // A click on the backdrop is dispatched to the dialog element itself.
    fireEvent.click(dialog());
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(dialog().open).toBe(true);
    expect(closed).not.toHaveBeenCalled();
  });
});
