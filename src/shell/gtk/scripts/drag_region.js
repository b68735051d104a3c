// Makes the interface's toolbar (an element marked data-drag-region) the window's drag region:
// pressing on its background and dragging moves the window, a double click toggles the
// maximised state. Presses on controls inside the region keep their own behaviour.
(() => {
  const host = window.__veyHost;
  if (!host) return;
  const controls =
    "button, input, select, textarea, a, label, summary, [contenteditable], [role=button], [data-no-drag]";
  window.addEventListener(
    "mousedown",
    (event) => {
      if (event.button !== 0) return;
      const target = event.target instanceof Element ? event.target : null;
      const region = target && target.closest("[data-drag-region]");
      if (!region) return;
      const control = target.closest(controls);
      if (control && region.contains(control)) return;
      event.preventDefault();
      const operation = event.detail === 2 ? "toggle-maximize" : "start-dragging";
      host.invoke("window", operation, {}).catch(() => {});
    },
    true,
  );
})();
