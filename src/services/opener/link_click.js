// Opens links meant for a new window (or clicked with Ctrl or Shift) with the system's handler
// instead of the web view. Runs in every page before the page's own scripts.
(() => {
  const host = window.__veyHost;
  if (!host) return;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start && start.closest("a[href], area[href]");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    host.invoke("opener", "open", { url: link.href }).catch(() => {});
  });
})();
