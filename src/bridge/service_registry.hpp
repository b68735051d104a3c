#pragma once

// The services in their order of registration, which is also the order of their start-up steps
// and of their exit steps. Main thread only.

#include "bridge/service.hpp"

#include <memory>
#include <vector>

namespace vey::bridge {

class service_registry {
public:
    void add(std::unique_ptr<service> entry) { m_services.push_back(std::move(entry)); }

    void attach_all(service_host& host, operation_table& operations);
    // Runs the start-up steps in order and stops at the first failure.
    result<void> start_all();
    // Runs every exit step once, in order; later calls do nothing.
    void exit_all();

    const std::vector<std::unique_ptr<service>>& services() const { return m_services; }

private:
    std::vector<std::unique_ptr<service>> m_services;
    bool m_exited = false;
};

} // namespace vey::bridge
