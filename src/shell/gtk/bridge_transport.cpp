#include "shell/gtk/bridge_transport.hpp"

#include "base/percent_decode.hpp"
#include "core/page_requests.hpp"
#include "shell/gtk/handle.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/scheme_response.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>

namespace vey::shell {

namespace {

// Failure texts go out under this content type, so the page can tell them from answers.
constexpr const char* error_type = "application/x-vey-error";
// Calls with a wrong key are kept unanswered up to this many; past it the oldest is let go,
// which lets the engine close it.
constexpr std::size_t held_calls_limit = 256;
// Raw answers wait for the page to fetch them, which it does at once; a page that does not
// cannot make the host hold more than this. One answer alone may be larger.
constexpr std::size_t unfetched_bytes_limit = 256 * 1024 * 1024;
constexpr std::size_t unfetched_answers_limit = 256;
constexpr const char* unfetched_limit_text =
    "the page has too many answers that it has not fetched";

void finish_with_bytes(WebKitURISchemeRequest* request, bridge::bytes data, const char* type) {
    // Every bridge answer carries Cache-Control: no-store, so the engine never reuses an earlier
    // answer.
    finish_scheme_request(request, std::move(data), type, {{"Cache-Control", "no-store"}});
}

void finish_with_text(WebKitURISchemeRequest* request, const std::string& text, const char* type) {
    finish_with_bytes(request, bridge::bytes(text.begin(), text.end()), type);
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    // A missing header and a request without headers both give "", the same as an empty value.
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// The request's body, read where the operation reads it (a worker thread, as GIO's own
// asynchronous reads do). The stream is let go on the main thread, where the engine made it.
class request_body : public bridge::byte_stream {
public:
    // The reference passed in becomes this object's own and is given up on the main thread. A null
    // stream reads as an empty body.
    explicit request_body(GInputStream* stream) : m_stream(stream) {}
    ~request_body() override {
        if (auto* stream = m_stream) {
            post_to_main_loop([stream] { g_object_unref(stream); });
        }
    }
    std::ptrdiff_t read(std::uint8_t* into, std::size_t size) override {
        if (!m_stream) {
            return 0;
        }
        gsize got = 0;
        // read_all keeps reading until the buffer is full or the stream ends, so a count below
        // size means the end. Failure gives -1.
        if (!g_input_stream_read_all(m_stream, into, size, &got, nullptr, nullptr)) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }

private:
    GInputStream* m_stream;
};

// The header is percent-encoded JSON: "%7B%22a%22%3A%22b%22%7D" decodes to {"a":"b"}, which gives
// a→b. Unparsable or non-object text gives an empty map, and values that are not strings are
// skipped.
std::map<std::string, std::string> header_values(const std::string& encoded) {
    std::map<std::string, std::string> values;
    const auto json = nlohmann::json::parse(percent_decode(encoded), nullptr, false);
    if (!json.is_object()) {
        return values;
    }
    for (const auto& [name, value] : json.items()) {
        if (value.is_string()) {
            values[name] = value.get<std::string>();
        }
    }
    return values;
}

} // namespace

bridge_transport::bridge_transport(bridge::command_bridge& bridge, std::string window_label,
                                   std::function<void()> page_replaced)
    : m_bridge(bridge), m_window_label(std::move(window_label)),
      m_page_replaced(std::move(page_replaced)) {}

bridge_transport::~bridge_transport() {
    detach();
    m_held.clear();
}

void bridge_transport::attach(WebKitUserContentManager* manager, WebKitWebView* view) {
    m_manager = manager;
    m_view = view;
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vey", nullptr);
    // Only messages sent to the "vey" handler reach on_script_message, and this transport is its
    // user data.
    m_message_signal = g_signal_connect(manager, "script-message-with-reply-received::vey",
                                        G_CALLBACK(on_script_message), this);
    m_load_signal = g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
            // At the start of each load, the old page's tickets and held calls are dropped before
            // m_page_replaced is told.
            if (event == WEBKIT_LOAD_STARTED) {
                auto* transport = static_cast<bridge_transport*>(self);
                transport->forget_page();
                if (transport->m_page_replaced) {
                    transport->m_page_replaced();
                }
            }
        }),
        this);
}

void bridge_transport::detach() {
    // Destroying the window may already have disconnected the view's handlers.
    if (m_manager && m_message_signal &&
        g_signal_handler_is_connected(m_manager, m_message_signal)) {
        g_signal_handler_disconnect(m_manager, m_message_signal);
    }
    if (m_view && m_load_signal && g_signal_handler_is_connected(m_view, m_load_signal)) {
        g_signal_handler_disconnect(m_view, m_load_signal);
    }
    // The ids and pointers are cleared, so a second detach does nothing. After this, view_origin
    // gives "" and deliver_channel_message does nothing.
    m_message_signal = 0;
    m_load_signal = 0;
    m_manager = nullptr;
    m_view = nullptr;
}

std::string bridge_transport::view_origin() const {
    const char* address = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    return address ? core::origin_of(address) : "";
}

// The oldest held call is dropped once the count passes the limit, so holding the 257th drops the
// first.
void bridge_transport::hold(void* unanswered, void (*release)(void*)) {
    m_held.emplace_back(unanswered, release);
    if (m_held.size() > held_calls_limit) {
        m_held.pop_front();
    }
}

bool bridge_transport::can_keep(std::size_t size) const {
    // With no answers waiting, any size is accepted. Otherwise both caps must hold: with 100 MiB
    // in 255 answers, a 100 MiB answer is accepted (200 MiB in 256) and a 200 MiB answer is
    // refused (300 MiB).
    return m_tickets.empty() || (m_tickets.size() < unfetched_answers_limit &&
                                 m_ticket_bytes + size <= unfetched_bytes_limit);
}

std::string bridge_transport::keep_bytes(bridge::bytes bytes) {
    // Tickets are decimal counts that never repeat within a run. The bytes are added to
    // m_ticket_bytes so that can_keep sees them.
    auto ticket = std::to_string(m_next_ticket++);
    m_ticket_bytes += bytes.size();
    m_tickets[ticket] = std::move(bytes);
    return ticket;
}

void bridge_transport::forget_page() {
    m_tickets.clear();
    m_ticket_bytes = 0;
    m_held.clear();
}

gboolean bridge_transport::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                             WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<bridge_transport*>(self)->handle_script_message(value, reply);
    // Returning TRUE tells the engine the message is taken and that a reply will follow.
    return TRUE;
}

void bridge_transport::handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
    bridge::incoming_call call;
    if (jsc_value_is_string(value)) {
        // The engine's length counts UTF-16 units, each at least one byte of UTF-8: a message
        // longer than the bound is not even copied out, only its head.
        const object<JSCValue> length(jsc_value_object_get_property(value, "length"));
        // A message whose UTF-16 length is over the bound has more than that many UTF-8 bytes too.
        // Only its first oversized_message_head units are copied out, and they are decoded as an
        // oversized message.
        if (jsc_value_to_double(length.get()) > double(core::longest_script_message)) {
            const object<JSCValue> head(
                jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                               int(core::oversized_message_head), G_TYPE_NONE));
            const string_handle text(jsc_value_to_string(head.get()));
            call = core::decode_oversized_message(text.get());
        } else {
            const string_handle text(jsc_value_to_string(value));
            call = core::decode_script_message(text.get());
        }
    }
    call.origin = view_origin();
    call.window_label = m_window_label;
    // This reference lasts until deliver has returned the value, or until the held entry is let go
    // if the bridge drops the call.
    webkit_script_message_reply_ref(reply);
    // The reply value is made in the message's own context: a context of our own, created
    // before the engine's, would keep the engine from starting.
    auto context = add_ref(jsc_value_get_context(value));
    auto deliver = [this, reply, context = std::shared_ptr<JSCContext>(std::move(context))](
                       bridge::answer answer) {
        // deliver captures this, so that any bytes script_reply_text passes on are kept as a
        // ticket in this transport.
        const auto text = core::script_reply_text(std::move(answer), [this](bridge::bytes bytes) {
            return keep_bytes(std::move(bytes));
        });
        const object<JSCValue> reply_value(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply, reply_value.get());
        webkit_script_message_reply_unref(reply);
    };
    if (m_bridge.submit(std::move(call), std::move(deliver)) ==
        bridge::command_bridge::outcome::dropped) {
        hold(reply, [](void* held) {
            webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(held));
        });
    }
}

bool bridge_transport::handle_scheme_request(WebKitURISchemeRequest* request,
                                             std::string_view path) {
    // Other paths return false and are served by the caller. For example, "/__vey/answer/7" with
    // GET fetches ticket "7", and "/__vey/invoke" with GET answers "unknown bridge request".
    constexpr std::string_view prefix = "/__vey/";
    if (path.substr(0, prefix.size()) != prefix) {
        return false;
    }
    const auto rest = path.substr(prefix.size());
    // A request without a method is treated as a GET.
    const std::string method = webkit_uri_scheme_request_get_http_method(request)
                                   ? webkit_uri_scheme_request_get_http_method(request)
                                   : "GET";
    if (rest == "invoke" && method == "POST") {
        handle_invoke_request(request);
    } else if (rest.substr(0, 7) == "answer/" && method == "GET") {
        handle_answer_request(request, rest.substr(7));
    } else {
        finish_with_text(request, "unknown bridge request", error_type);
    }
    return true;
}

void bridge_transport::handle_invoke_request(WebKitURISchemeRequest* request) {
    bridge::incoming_call call;
    call.key = header(request, "x-vey-key");
    // The service and operation names arrive percent-encoded and are decoded here; the key is
    // taken as it is.
    call.service = percent_decode(header(request, "x-vey-service"));
    call.operation = percent_decode(header(request, "x-vey-operation"));
    call.headers = header_values(header(request, "x-vey-headers"));
    call.body = bridge::streamed_bytes(
        std::make_shared<request_body>(webkit_uri_scheme_request_get_http_body(request)));
    const auto origin = header(request, "Origin");
    // A "/" is appended so that origin_of reads the Origin header as an address. Without an Origin
    // header, the view's own origin is used.
    call.origin = origin.empty() ? view_origin() : core::origin_of(origin + "/");
    call.window_label = m_window_label;
    // This reference keeps the request alive until deliver finishes and releases it. If the bridge
    // drops the call, the same reference is released when the held entry is let go.
    g_object_ref(request);
    auto deliver = [request](bridge::answer answer) {
        switch (answer.type) {
        case bridge::answer::kind::value:
            finish_with_text(request, core::json_text(answer.value), "application/json");
            break;
        case bridge::answer::kind::raw:
            finish_with_bytes(request, std::move(answer.raw), "application/octet-stream");
            break;
        case bridge::answer::kind::failure:
            finish_with_text(request, answer.error, error_type);
            break;
        }
        g_object_unref(request);
    };
    if (m_bridge.submit(std::move(call), std::move(deliver)) ==
        bridge::command_bridge::outcome::dropped) {
        hold(request, g_object_unref);
    }
}

void bridge_transport::handle_answer_request(WebKitURISchemeRequest* request,
                                             std::string_view ticket) {
    // An answer fetch checks the run's key here. With a wrong key, the request is logged and kept
    // unanswered under a reference of its own.
    if (!m_bridge.key().matches(header(request, "x-vey-key"))) {
        std::fputs("vey: dropped a bridge request that did not carry this run's invocation key\n",
                   stderr);
        hold(g_object_ref(request), g_object_unref);
        return;
    }
    const auto found = m_tickets.find(std::string(ticket));
    if (found == m_tickets.end()) {
        finish_with_text(request, "unknown answer " + std::string(ticket), error_type);
        return;
    }
    // Each ticket can be fetched once: it is removed and its size taken off the total, so fetching
    // it again gets "unknown answer <ticket>".
    auto bytes = std::move(found->second);
    m_ticket_bytes -= bytes.size();
    m_tickets.erase(found);
    finish_with_bytes(request, std::move(bytes), "application/octet-stream");
}

void bridge_transport::deliver_channel_message(std::uint32_t id, std::uint64_t index,
                                               const nlohmann::json& message) {
    // Without a view, for example after detach, the message is dropped.
    if (!m_view) {
        return;
    }
    // The call runs only if the page has defined window.__veyHost. Id 3 and index 0 give
    // "__deliver(3,0,<message JSON>)". The script's result is not awaited.
    const auto script = "window.__veyHost&&window.__veyHost.__deliver(" + std::to_string(id) + "," +
                        std::to_string(index) + "," + core::json_text(message) + ")";
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

} // namespace vey::shell
