// The program's native services and built-in operations, registered here in their fixed order.
//
// Adding a service:
//  1. Its folder, src/services/<name>/, with a header that states the contract (operations,
//     arguments, answers, threads, error texts) and a class deriving from bridge::service. At
//     attach it keeps the service_host (bridge/service.hpp), which lends it all it may use, the
//     typed settings of config/host_settings.hpp among them (nothing else reads the environment
//     or works out a folder), and adds its operations; start() and exit() are its start-up and
//     exit steps. Read arguments with bridge/arguments.hpp and answer each call once through its
//     reply. Anything that needs GTK, GLib or WebKit goes behind an interface that the back end
//     in src/shell/gtk/ implements (core/platform.hpp); services never include those headers.
//     The folder includes only itself and the folders below the services
//     (scripts/check-layers.sh): a piece that two services share moves down, to base/ or to a
//     folder of its own.
//  2. One line below, at its place in the order; the folder name in CMakeLists.txt's
//     vey_service_folders (and its libraries there).
//  3. Its grants in config/grants.cpp (operations, and URL scopes where it takes URLs).
//  4. Its page-side wrappers in ui/bridge/, the only interface code that calls invoke.
// Tests attach it to testing_support::bridge_rig (tests/fake_host.hpp); the host core's own
// behaviour is tested on tests/fake_platform.hpp.

#include "lib/registration.hpp"

#include "bridge/resources_service.hpp"
#include "scope/file_scope.hpp"
#include "services/credentials/credentials_service.hpp"
#include "services/dialog/dialog_service.hpp"
#include "services/fs/fs_service.hpp"
#include "services/http/http_service.hpp"
#include "services/opener/opener_service.hpp"
#include "services/path/path_service.hpp"
#include "services/process/process_service.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sql_service.hpp"
#include "services/updater/updater_service.hpp"

namespace vey {

void register_services(app_builder& builder) {
    auto scope = std::make_shared<file_scope>();
    builder.register_service(std::make_unique<services::opener_service>(true))
        .register_service(std::make_unique<services::dialog_service>(scope))
        .register_service(std::make_unique<services::fs_service>(scope))
        .register_service(std::make_unique<services::http_service>())
        .register_service(std::make_unique<services::updater_service>())
        .register_service(std::make_unique<services::process_service>())
        .register_service(std::make_unique<services::sql_service>(services::library_migrations()))
        // Last: it has no start-up or exit step, so its place changes nothing.
        .register_service(std::make_unique<services::credentials_service>());
    // The built-in operations, after every service in each order.
    builder.register_builtin(std::make_unique<services::path_service>())
        .register_builtin(std::make_unique<bridge::resources_service>());
}

} // namespace vey
