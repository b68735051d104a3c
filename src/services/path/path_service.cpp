/*
 * Registers path.join, which answers join_paths of the "paths" list on the calling thread, or the
 * argument's error text.
 */
#include "services/path/path_service.hpp"

#include "base/lexical_path.hpp"
#include "bridge/arguments.hpp"

namespace vey::services {

void path_service::attach(bridge::service_host&, bridge::operation_table& operations) {
    operations.add("path", "join", [](bridge::call call, bridge::reply reply) {
        const auto pieces = bridge::text_list_argument(call.args(), "paths", "join");
        if (!pieces) {
            return reply.fail(pieces.error_text());
        }
        reply.ok(join_paths(*pieces));
    });
}

} // namespace vey::services
