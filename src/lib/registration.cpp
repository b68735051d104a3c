#include "lib/registration.hpp"

#include "services/dialog/dialog_service.hpp"
#include "services/fs/fs_service.hpp"
#include "services/http/http_service.hpp"
#include "services/opener/opener_service.hpp"
#include "services/process/process_service.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sql_service.hpp"

namespace vey {

void register_services(app_builder& builder) {
    auto scope = std::make_shared<services::file_scope>();
    builder.register_service(std::make_unique<services::opener_service>(true))
        .register_service(std::make_unique<services::dialog_service>(scope))
        .register_service(std::make_unique<services::fs_service>(scope))
        .register_service(std::make_unique<services::http_service>())
        .register_service(std::make_unique<services::process_service>())
        .register_service(std::make_unique<services::sql_service>(services::library_migrations()));
}

} // namespace vey
