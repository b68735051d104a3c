/*
 * Admits calls from the page. submit checks the invocation key first, and a call that fails it is
 * dropped with no answer. Every other call gets a reply whose answers are routed to the main
 * thread. It is then answered with its refusal, an ACL failure or a not-found failure, or it is
 * handed to the handler registered under "<service>.<operation>".
 */
#include "bridge/command_bridge.hpp"

#include <cstdio>

namespace vey::bridge {

std::string not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// The thread that constructs the bridge is recorded as the main thread, so the bridge must be
// built there.
command_bridge::command_bridge(invocation_key key, const grant_checker& grants, poster post_to_main)
    : m_key(std::move(key)), m_grants(grants), m_post(std::move(post_to_main)),
      m_main_thread(std::this_thread::get_id()) {}

void command_bridge::add(std::string_view service, std::string_view operation,
                         operation_handler handler) {
    // A second registration under the same full name replaces the first.
    m_operations[std::string(service) + "." + std::string(operation)] = std::move(handler);
}

reply::sink command_bridge::on_main_thread(reply::sink deliver) {
    // An answer given on the main thread is delivered at once; an answer from any other thread is
    // posted through m_post.
    return [this, deliver = std::move(deliver)](answer result) mutable {
        if (std::this_thread::get_id() == m_main_thread) {
            deliver(std::move(result));
            return;
        }
        m_post([deliver = std::move(deliver), result = std::move(result)]() mutable {
            deliver(std::move(result));
        });
    };
}

command_bridge::outcome command_bridge::submit(incoming_call in, reply::sink deliver) {
    if (!m_key.matches(in.key)) {
        // Neither the expected nor the presented key may appear in the report.
        std::fputs("vey: dropped a bridge call that did not carry this run's invocation key\n",
                   stderr);
        return outcome::dropped;
    }
    std::string name = in.service + "." + in.operation;
    reply answer_once(name, on_main_thread(std::move(deliver)));
    if (!in.refusal.empty()) {
        answer_once.fail(std::move(in.refusal));
        return outcome::handed_on;
    }
    // Grants are checked before the handler lookup, so a name that is neither granted nor
    // registered fails as not allowed rather than not found.
    const auto context = in.origin == local_origin ? call_context::local : call_context::remote;
    const auto grants = m_grants.check(name, in.window_label, in.webview_label, context);
    if (grants.empty()) {
        answer_once.fail(not_allowed_text(name));
        return outcome::handed_on;
    }
    const auto handler = m_operations.find(name);
    if (handler == m_operations.end()) {
        answer_once.fail(not_found_text(name));
        return outcome::handed_on;
    }
    call admitted{name,
                  std::move(in.body),
                  std::move(in.headers),
                  std::move(in.window_label),
                  m_grants.scopes_for(name, grants),
                  in.lone_surrogates};
    handler->second(std::move(admitted), std::move(answer_once));
    return outcome::handed_on;
}

} // namespace vey::bridge
