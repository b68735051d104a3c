/*
 * Implements the call helpers and the reply's shared state: reply copies share one state whose
 * deliver sink is used at most once, taken by send, cleared by release, or called with a failure
 * by the state's destructor.
 */
#include "bridge/call.hpp"

namespace vey::bridge {

const nlohmann::json& call::args() const {
    // One static object answers for every body that is not a JSON object, so the returned
    // reference never dangles.
    static const nlohmann::json empty = nlohmann::json::object();
    const auto* json = std::get_if<nlohmann::json>(&body);
    return json && json->is_object() ? *json : empty;
}

std::optional<std::uint64_t> json_unsigned(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // A negative integer is rejected before the cast, which would wrap it to a huge value.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<bytes> whole_bytes(call_body& body) {
    if (auto* raw = std::get_if<bytes>(&body)) {
        // The bytes are moved out of the body, so they belong to the caller afterwards.
        return std::move(*raw);
    }
    auto* streamed = std::get_if<streamed_bytes>(&body);
    if (!streamed || !streamed->stream()) {
        return std::nullopt;
    }
    bytes out;
    std::uint8_t chunk[1 << 14];
    for (;;) {
        const auto got = streamed->stream()->read(chunk, sizeof chunk);
        // A read failure discards everything gathered so far.
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return out;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
}

reply::reply(std::string name, sink deliver) : m_state(std::make_shared<state>()) {
    m_state->name = std::move(name);
    m_state->deliver = std::move(deliver);
}

reply::state::~state() {
    if (deliver) {
        // Runs when the last reply copy goes; send and release both leave deliver empty, so only
        // an unanswered, unreleased call gets "Command <name> gave no answer".
        deliver(answer::failure("Command " + name + " gave no answer"));
    }
}

void reply::send(answer result) {
    // A default-built reply has no state and ignores sends.
    if (!m_state) {
        return;
    }
    sink deliver;
    {
        std::lock_guard guard(m_state->lock);
        // The sink is taken under the lock and called outside it, so two racing sends cannot both
        // deliver, and a sink that blocks holds no lock.
        deliver = std::move(m_state->deliver);
        m_state->deliver = nullptr;
    }
    if (deliver) {
        deliver(std::move(result));
    }
}

void reply::release() {
    if (m_state) {
        std::lock_guard guard(m_state->lock);
        m_state->deliver = nullptr;
    }
}

} // namespace vey::bridge
