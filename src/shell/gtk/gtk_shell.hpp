#pragma once

// The GTK 3 + WebKitGTK 4.1 shell.

#include "lib/startup.hpp"

namespace vey::shell {

// Initialises GTK, takes over the builder's services, adds the built-in operations and runs the
// services' start-up steps. The window is created when the loop starts (shell_app::run).
result<std::unique_ptr<shell_app>> make_gtk_shell(app_builder builder, application_context context);

} // namespace vey::shell
