#pragma once

// A channel: a stream of messages from one operation to a handler that the page registered.
// The page passes it among the arguments as {"__channel": id}. Each message carries its index
// (0, 1, 2, ... in the order sent); the end mark {"__end": true} carries the index after the
// last message. The page puts messages back in index order, so they may be sent from any thread.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vey::bridge {

// Where channel messages go: the host core hands them to the page from the main thread.
class channel_sink {
public:
    virtual ~channel_sink() = default;
    // Thread-safe.
    virtual void deliver(std::uint32_t id, std::uint64_t index, nlohmann::json message) = 0;
};

class channel {
public:
    channel(std::uint32_t id, std::shared_ptr<channel_sink> sink);

    std::uint32_t id() const { return m_state->id; }

    // Thread-safe; nothing is sent after end().
    void send(nlohmann::json message);
    void end();

private:
    struct state {
        std::uint32_t id;
        std::shared_ptr<channel_sink> sink;
        std::mutex lock;
        std::uint64_t next = 0;
        bool ended = false;
    };
    std::shared_ptr<state> m_state;
};

// The channel id of an argument of the form {"__channel": id}, if it is one.
std::optional<std::uint32_t> channel_id(const nlohmann::json& argument);

} // namespace vey::bridge
