/*
 * Drives the registered services through attach, start-up and exit, each in registration order.
 */
#include "bridge/service_registry.hpp"

namespace vey::bridge {

void service_registry::attach_all(service_host& host, operation_table& operations) {
    for (const auto& entry : m_services) {
        entry->attach(host, operations);
    }
}

result<void> service_registry::start_all() {
    for (const auto& entry : m_services) {
        // The first failure is returned as is, and the services after it are not started.
        if (auto started = entry->start(); !started) {
            return started;
        }
    }
    return {};
}

void service_registry::exit_all() {
    if (m_exited) {
        return;
    }
    // The flag is set before the loop, so repeated calls do nothing.
    m_exited = true;
    for (const auto& entry : m_services) {
        entry->exit();
    }
}

} // namespace vey::bridge
