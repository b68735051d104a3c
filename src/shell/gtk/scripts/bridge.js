// The page's entry point to the host, placed before any page script runs. The invocation key
// below is replaced with this run's key when the script is injected; it stays inside this
// closure. JSON calls travel as script messages; raw byte bodies, and raw byte answers, travel
// over the program's own scheme.
(() => {
  const key = "@VEY_INVOCATION_KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vey;
  if (!channel || window.__veyHost) return;

  // Taken now, so that page scripts replacing them later cannot see or change the calls.
  const post = channel.postMessage.bind(channel);
  const send = window.fetch.bind(window);
  const { stringify, parse } = JSON;
  const encode = encodeURIComponent;
  const endpoint = "vey://localhost/__vey/";
  const listeners = new Map();

  async function answerOf(response) {
    const type = response.headers.get("content-type") || "";
    if (type.startsWith("application/x-vey-error")) throw await response.text();
    if (type.startsWith("application/json")) return parse(await response.text());
    return response.arrayBuffer();
  }

  async function invokeWithBytes(service, operation, bytes, headers) {
    const response = await send(endpoint + "invoke", {
      method: "POST",
      body: bytes,
      headers: {
        "x-vey-key": key,
        "x-vey-service": encode(service),
        "x-vey-operation": encode(operation),
        "x-vey-headers": encode(stringify(headers || {})),
      },
    });
    return answerOf(response);
  }

  async function invokeWithJson(service, operation, args) {
    const answer = parse(await post(stringify({ k: key, s: service, o: operation, a: args })));
    if ("err" in answer) throw answer.err;
    if ("bytes" in answer) {
      return answerOf(
        await send(endpoint + "answer/" + answer.bytes, { headers: { "x-vey-key": key } }),
      );
    }
    return answer.ok;
  }

  const host = {
    invoke(service, operation, body, headers) {
      if (body instanceof Uint8Array) return invokeWithBytes(service, operation, body, headers);
      return invokeWithJson(service, operation, body === undefined ? {} : body);
    },
    listen(id, handler) {
      listeners.set(id, handler);
    },
    unlisten(id) {
      listeners.delete(id);
    },
  };
  // How the host hands over channel messages; not part of the page's interface.
  Object.defineProperty(host, "__deliver", {
    value(id, index, message) {
      const handler = listeners.get(id);
      if (handler) handler(index, message);
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, "__veyHost", {
    value: host,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
