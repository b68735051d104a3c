/**
 * Set-up of every Vitest file. Under jsdom, which has the dialog element but not its modal
 * behaviour, it gives `showModal` and `close` as the browser does them (the close event fires in
 * a later task), and Escape as a close request to the topmost modal dialog, refused when its
 * cancel event is cancelled or when the key's default action was prevented. Under node, where
 * there is no dialog element, it does nothing.
 */
if (typeof HTMLDialogElement !== "undefined") {
  const proto = HTMLDialogElement.prototype;
  const modals: HTMLDialogElement[] = [];

  proto.showModal = function (this: HTMLDialogElement) {
    if (this.open) return;
    this.setAttribute("open", "");
    modals.push(this);
  };
  proto.close = function (this: HTMLDialogElement) {
    if (!this.open) return;
    this.removeAttribute("open");
    modals.splice(modals.indexOf(this), 1);
    setTimeout(() => this.dispatchEvent(new Event("close")), 0);
  };

  window.addEventListener("keydown", (event) => {
    const top = modals.at(-1);
    if (event.key !== "Escape" || event.defaultPrevented || !top) return;
    if (top.dispatchEvent(new Event("cancel", { cancelable: true }))) top.close();
  });
}
