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
  const { assign, create } = Object;
  const hasOwn = Object.hasOwn;
  const text = String;
  // Objects without a prototype: the engine reads the fetch options it is not given from the
  // object's prototype chain, where page script could have put getters that see the key.
  const bare = (members) => assign(create(null), members);
  const endpoint = "vey://localhost/__vey/";
  const listeners = new Map();

  async function answerOf(response) {
    const type = response.headers.get("content-type") || "";
    if (type.startsWith("application/x-vey-error")) throw await response.text();
    if (type.startsWith("application/json"))
      return parse(await response.text());
    return response.arrayBuffer();
  }

  async function invokeWithBytes(service, operation, bytes, headers) {
    const response = await send(
      endpoint + "invoke",
      bare({
        method: "POST",
        body: bytes,
        headers: bare({
          "x-vey-key": key,
          "x-vey-service": encode(service),
          "x-vey-operation": encode(operation),
          "x-vey-headers": encode(stringify(headers || {})),
        }),
      }),
    );
    return answerOf(response);
  }

  async function invokeWithJson(service, operation, args) {
    // The key joins the message as text: no page-reachable hook (toJSON, a getter) runs while
    // it is part of a value.
    const message =
      '{"k":"' +
      key +
      '","s":' +
      stringify(text(service)) +
      ',"o":' +
      stringify(text(operation)) +
      ',"a":' +
      (stringify(args) ?? "{}") +
      "}";
    const answer = parse(await post(message));
    if (hasOwn(answer, "err")) throw answer.err;
    if (hasOwn(answer, "bytes")) {
      const init = bare({ headers: bare({ "x-vey-key": key }) });
      return answerOf(await send(endpoint + "answer/" + answer.bytes, init));
    }
    return answer.ok;
  }

  const host = {
    invoke(service, operation, body, headers) {
      if (body instanceof Uint8Array)
        return invokeWithBytes(service, operation, body, headers);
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
