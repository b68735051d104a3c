/*
 * Registers resources.close, which frees the host object named by the call's resource id.
 */
#include "bridge/resources_service.hpp"

#include "bridge/arguments.hpp"

namespace vey::bridge {

void resources_service::attach(service_host& host, operation_table& operations) {
    operations.add("resources", "close", [&host](call call, reply reply) {
        const auto rid = resource_id_argument(call.args(), "close");
        if (!rid) {
            return reply.fail(rid.error_text());
        }
        // close returns false for an id that names no object, including one already closed.
        if (!host.resources().close(*rid)) {
            return reply.fail(invalid_resource_text(*rid));
        }
        reply.ok();
    });
}

} // namespace vey::bridge
