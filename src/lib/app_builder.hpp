#pragma once

// The shell's builder: created first at start-up (which draws the run's invocation key), then
// given the services in their order of registration, then handed to the shell with the
// configuration.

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

    const bridge::invocation_key& key() const { return m_key; }
    const bridge::service_registry& services() const { return m_services; }

    bridge::invocation_key take_key() { return std::move(m_key); }
    bridge::service_registry take_services() { return std::move(m_services); }

private:
    bridge::invocation_key m_key;
    bridge::service_registry m_services;
};

} // namespace vey
