/*
 * Registers process.restart, which hands a restart step to the host's exit sequence; that step
 * runs when the exit happens.
 */
#include "services/process/process_service.hpp"

#include <cstdio>
#include <cstdlib>

namespace vey::services {

void process_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    operations.add("process", "restart", [this](bridge::call, bridge::reply reply) {
        reply.release();
        // The init-capture copies the launcher, so the exit step never touches this service when
        // it runs.
        m_host->exit().request_exit([start = m_start] {
            const auto started = start(current_launch());
            if (!started) {
                // Ending with 0 would claim a restart that did not happen.
                std::fprintf(stderr, "vey: restart failed: %s\n", started.error_text().c_str());
                std::exit(1);
            }
        });
    });
}

} // namespace vey::services
