#include "bridge/channel.hpp"

#include "bridge/call.hpp"

namespace vey::bridge {

channel::channel(std::uint32_t id, std::shared_ptr<channel_sink> sink)
    : m_state(std::make_shared<state>()) {
    m_state->id = id;
    m_state->sink = std::move(sink);
}

void channel::send(nlohmann::json message) {
    // The lock keeps index order and hand-over order the same, which spares the page from
    // holding messages back in the common case.
    std::lock_guard guard(m_state->lock);
    if (m_state->ended) {
        return;
    }
    m_state->sink->deliver(m_state->id, m_state->next++, std::move(message));
}

void channel::end() {
    std::lock_guard guard(m_state->lock);
    if (m_state->ended) {
        return;
    }
    m_state->ended = true;
    m_state->sink->deliver(m_state->id, m_state->next, {{"__end", true}});
}

std::optional<std::uint32_t> channel_id(const nlohmann::json& argument) {
    if (!argument.is_object() || argument.size() != 1) {
        return std::nullopt;
    }
    const auto id = argument.find("__channel");
    const auto number = id == argument.end() ? std::nullopt : json_unsigned(*id);
    if (!number || *number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*number);
}

} // namespace vey::bridge
