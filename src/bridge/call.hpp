#pragma once

// A call from the page and its one answer.
//
// Threads: calls are created and handed to services on the main thread. A reply may be sent from
// any thread; the bridge delivers it to the page from the main thread.

#include "bridge/byte_stream.hpp"
#include "config/grants.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vey::bridge {

using bytes = std::vector<std::uint8_t>;

// The arguments: a JSON object, or raw bytes, whole or as a stream (then the other arguments
// are in the headers).
using call_body = std::variant<nlohmann::json, bytes, streamed_bytes>;

// The raw body as one piece of bytes, reading a stream to its end on the calling thread;
// nullopt for a JSON body or a stream that fails. For bodies small enough to hold whole.
std::optional<bytes> whole_bytes(call_body& body);

// A call as the transport received it, before any check.
struct incoming_call {
    std::string key; // as presented by the caller
    std::string service;
    std::string operation;
    call_body body = nlohmann::json::object();
    std::map<std::string, std::string> headers;
    std::string origin; // decided by the shell from the engine, never from the page
    std::string window_label;
    std::string webview_label;
    // Set when the transport could read the call but not its arguments: the call is answered
    // with this text once its key has been checked, and no operation sees it.
    std::string refusal;
    // Set when the call's text held an escaped lone UTF-16 surrogate, which the arguments hold
    // as U+FFFD instead.
    bool lone_surrogates = false;
};

// An admitted call, as a service receives it.
struct call {
    std::string name; // "<service>.<operation>"
    call_body body;
    std::map<std::string, std::string> headers;
    std::string window_label;
    call_scopes scopes;
    // As incoming_call's: an operation that must not store a U+FFFD in place of what the page
    // sent can tell it from a U+FFFD the page meant.
    bool lone_surrogates = false;

    // The JSON arguments; an empty object when the body holds bytes.
    const nlohmann::json& args() const;
};

struct answer {
    enum class kind { value, raw, failure };
    kind type = kind::value;
    nlohmann::json value;
    bytes raw;
    std::string error;

    static answer of(nlohmann::json value) { return {kind::value, std::move(value), {}, {}}; }
    static answer of_bytes(bytes raw) { return {kind::raw, nullptr, std::move(raw), {}}; }
    static answer failure(std::string error) {
        return {kind::failure, nullptr, {}, std::move(error)};
    }
};

// Sends the one answer of a call. Copies share the one answer: the first send wins, later ones
// are ignored. When the last copy goes without an answer, the call still answers (with a
// failure), so that no call of the page waits forever, unless it was released on purpose by an
// operation that never answers. Thread-safe.
class reply {
public:
    using sink = std::function<void(answer)>;

    reply() = default;
    reply(std::string name, sink deliver);

    void send(answer result);
    void ok(nlohmann::json value = nullptr) { send(answer::of(std::move(value))); }
    void fail(std::string error) { send(answer::failure(std::move(error))); }

    // For operations that end the program instead of answering.
    void release();

private:
    struct state {
        std::mutex lock;
        std::string name;
        sink deliver;
        ~state();
    };
    std::shared_ptr<state> m_state;
};

using operation_handler = std::function<void(call, reply)>;

// A JSON number that is a whole number from 0 up, whichever way the parser stored it.
std::optional<std::uint64_t> json_unsigned(const nlohmann::json& value);

} // namespace vey::bridge
