#pragma once

// The command bridge: every call from the page passes the invocation key check and the
// capability check here before a service sees it, and gets exactly one answer (a call with the
// wrong key gets none).
//
// Threads: submit() and add() run on the main thread. Replies may be sent from any thread; the
// answer reaches the transport on the main thread.

#include "bridge/call.hpp"
#include "bridge/invocation_key.hpp"
#include "bridge/service.hpp"
#include "config/grants.hpp"

#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

namespace vey::bridge {

inline constexpr const char* local_origin = "vey://localhost";

// "Command <name> not allowed by ACL"
std::string not_allowed_text(std::string_view name);
// "Command <name> not found"
std::string not_found_text(std::string_view name);

class command_bridge : public operation_table {
public:
    using poster = std::function<void(std::function<void()>)>;

    command_bridge(invocation_key key, const grant_checker& grants, poster post_to_main);

    void add(std::string_view service, std::string_view operation,
             operation_handler handler) override;

    enum class outcome { handed_on, dropped };

    // Checks the call and hands it to its operation. `deliver` receives the one answer on the
    // main thread. `dropped` means the key did not match: nothing ran and nothing will answer.
    outcome submit(incoming_call call, reply::sink deliver);

    const invocation_key& key() const { return m_key; }

private:
    reply::sink on_main_thread(reply::sink deliver);

    invocation_key m_key;
    const grant_checker& m_grants;
    poster m_post;
    std::thread::id m_main_thread;
    std::unordered_map<std::string, operation_handler> m_operations;
};

} // namespace vey::bridge
