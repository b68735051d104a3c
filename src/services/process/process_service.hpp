#pragma once

// The process service. process.restart {} ends the program in the orderly way (the window
// closes, every service's exit step runs), starts the same executable again with the same
// arguments, and the process ends with exit code 0. It never answers. The exit operation is not
// granted and not offered.

#include "base/launch_command.hpp"
#include "bridge/service.hpp"

#include <functional>

namespace vey::services {

class process_service : public bridge::service {
public:
    using launcher = std::function<result<void>(const launch_command&)>;

    // Tests replace how the new process is started.
    explicit process_service(launcher start = spawn_detached) : m_start(std::move(start)) {}

    std::string_view name() const override { return "process"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;

private:
    launcher m_start;
    bridge::service_host* m_host = nullptr;
};

} // namespace vey::services
