#pragma once

// Carries bridge calls between the page and the command bridge.
//
// JSON calls come as script messages with a reply, the message a JSON text
// {"k": key, "s": service, "o": operation, "a": args}; the reply is a JSON text {"ok": value},
// {"err": text} or {"bytes": ticket}. Raw bytes travel over the program's scheme: a POST to
// vey://localhost/__vey/invoke carries a byte body (service, operation, key and header values in
// x-vey-* request headers), and GET vey://localhost/__vey/answer/<ticket> fetches the bytes of
// a raw answer once. Scheme answers carry their kind in the content type: application/json,
// application/octet-stream or application/x-vey-error.
//
// The calling page's origin is the engine's: the web view's current address, or the Origin
// header that the engine sets on a scheme request. The key is what sets the program's page apart
// from any frame inside it: only the top frame of the program's origin gets the bridge script.
// A call with the wrong key is kept unanswered. Raw answers wait for the page to fetch them,
// within a bound.
//
// Main thread only.

#include "bridge/command_bridge.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vey::shell {

class bridge_transport {
public:
    // `page_replaced` runs when a new page starts loading in the view.
    bridge_transport(bridge::command_bridge& bridge, std::string window_label,
                     std::function<void()> page_replaced);
    ~bridge_transport();
    bridge_transport(const bridge_transport&) = delete;
    bridge_transport& operator=(const bridge_transport&) = delete;

    // Registers the script message handler of `view`'s content manager.
    void attach(WebKitUserContentManager* manager, WebKitWebView* view);
    void detach();

    // True when the request was one of the bridge's and has been taken care of.
    bool handle_scheme_request(WebKitURISchemeRequest* request, std::string_view path);

    // Lets go of what the page that has gone left behind: answers it never fetched, calls held
    // without an answer.
    void forget_page();

    // Hands message `index` of channel `id` to the page (main thread).
    void deliver_channel_message(std::uint32_t id, std::uint64_t index,
                                 const nlohmann::json& message);

private:
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    void handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void handle_invoke_request(WebKitURISchemeRequest* request);
    void handle_answer_request(WebKitURISchemeRequest* request, std::string_view ticket);
    std::string view_origin() const;
    bool can_keep(std::size_t size) const;
    std::string keep_bytes(bridge::bytes bytes);
    // Keeps a call with a wrong key unanswered; `release` lets go of it.
    void hold(void* unanswered, void (*release)(void*));

    bridge::command_bridge& m_bridge;
    std::string m_window_label;
    WebKitUserContentManager* m_manager = nullptr;
    WebKitWebView* m_view = nullptr;
    gulong m_message_signal = 0;
    gulong m_load_signal = 0;
    std::function<void()> m_page_replaced;
    std::uint64_t m_next_ticket = 1;
    std::map<std::string, bridge::bytes> m_tickets;
    std::size_t m_ticket_bytes = 0;
    std::deque<std::unique_ptr<void, void (*)(void*)>> m_held;
};

} // namespace vey::shell
