#pragma once

// The GTK 3 + WebKitGTK 4.1 back end of the host core: GTK's main loop, the window "main" with
// its web view, the program's scheme, GTK's file chooser, GIO's URL handler and the window's
// built-in operations, and the user's keyring through libsecret.

#include "config/app_context.hpp"
#include "core/platform.hpp"

#include <memory>

namespace vey::shell {

// Initialises GTK; fails when there is no display to open.
result<std::unique_ptr<core::platform>> make_gtk_platform(const application_context& context);

} // namespace vey::shell
