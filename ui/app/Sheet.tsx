import { useEffect, useRef } from "react";
import type { KeyboardEvent, ReactNode, SyntheticEvent } from "react";

export interface SheetProps {
  open: boolean;
  onClose?: () => void;
  dismissible?: boolean;
  className?: string;
  children?: ReactNode;
}

/**
 * The interface's one modal dialog. The owner holds the open state; the dialog element stays in
 * the page while closed so its content keeps rendering. A click on the backdrop never closes it.
 */
export function Sheet({
  open,
  onClose,
  dismissible = true,
  className = "sheet",
  children,
}: SheetProps) {
  const ref = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
    else if (!open && dialog.open) dialog.close();
  }, [open]);

  const refuseCancel = (event: SyntheticEvent<HTMLDialogElement>) => {
    if (!dismissible) event.preventDefault();
  };

  // Some engines let a repeated Escape bypass a refused cancel event; stopping the key itself
  // keeps a non-dismissible sheet open in every case.
  const refuseEscape = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (!dismissible && event.key === "Escape") event.preventDefault();
  };

  return (
    <dialog
      ref={ref}
      className={className}
      closedby={dismissible ? "closerequest" : "none"}
      onCancel={refuseCancel}
      onKeyDown={refuseEscape}
      onClose={() => onClose?.()}
    >
      {children}
    </dialog>
  );
}
