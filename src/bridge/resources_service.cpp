#include "bridge/resources_service.hpp"

namespace vey::bridge {

void resources_service::attach(service_host& host, operation_table& operations) {
    operations.add("resources", "close", [&host](call call, reply reply) {
        const auto rid = call.args().find("rid");
        const auto number = rid == call.args().end() ? std::nullopt : json_unsigned(*rid);
        if (!number || *number > UINT32_MAX) {
            return reply.fail("invalid args `rid` for command `close`: expected a resource id");
        }
        const auto id = static_cast<std::uint32_t>(*number);
        if (!host.resources().close(id)) {
            return reply.fail("resource id " + std::to_string(id) + " is invalid");
        }
        reply.ok();
    });
}

} // namespace vey::bridge
