#pragma once

// The native services, registered in this order, which is also the order of their start-up
// steps and exit steps: URL opener (link-click handling on), dialogs, files, HTTP, the process
// service, then SQL (with the library's migrations). The dialogs and the file service share the
// run's file scope, which starts empty.

#include "lib/app_builder.hpp"

namespace vey {

void register_services(app_builder& builder);

} // namespace vey
