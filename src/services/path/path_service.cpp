#include "services/path/path_service.hpp"

#include "services/path/lexical_path.hpp"

namespace vey::services {

void path_service::attach(bridge::service_host&, bridge::operation_table& operations) {
    operations.add("path", "join", [](bridge::call call, bridge::reply reply) {
        const auto paths = call.args().find("paths");
        if (paths == call.args().end() || !paths->is_array()) {
            return reply.fail("invalid args `paths` for command `join`: expected a list of texts");
        }
        std::vector<std::string> pieces;
        for (const auto& piece : *paths) {
            if (!piece.is_string()) {
                return reply.fail(
                    "invalid args `paths` for command `join`: expected a list of texts");
            }
            pieces.push_back(piece.get<std::string>());
        }
        reply.ok(join_paths(pieces));
    });
}

} // namespace vey::services
