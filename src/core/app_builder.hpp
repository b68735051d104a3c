#pragma once

// What start-up hands the host core: the run's invocation key, drawn when the builder is created
// (the first thing start-up does), the native services in their order of registration, and the
// built-in operations that follow them in every order (attach, start-up, exit, page scripts).
// The host core takes all of it over when it is constructed. Main thread.

#include "bridge/invocation_key.hpp"
#include "bridge/service_registry.hpp"

#include <memory>
#include <utility>

namespace vey {

class app_builder {
public:
    app_builder() : m_key(bridge::invocation_key::draw()) {}

    app_builder& register_service(std::unique_ptr<bridge::service> entry) {
        m_services.add(std::move(entry));
        return *this;
    }
    app_builder& register_builtin(std::unique_ptr<bridge::service> entry) {
        m_builtins.add(std::move(entry));
        return *this;
    }

    const bridge::service_registry& services() const { return m_services; }

    bridge::invocation_key take_key() { return std::move(m_key); }
    bridge::service_registry take_services() { return std::move(m_services); }
    bridge::service_registry take_builtins() { return std::move(m_builtins); }

private:
    bridge::invocation_key m_key;
    bridge::service_registry m_services;
    bridge::service_registry m_builtins;
};

} // namespace vey
