#pragma once

// The program's native services and built-in operations, registered in a fixed order
// (registration.cpp is the list). It is also the order of their start-up steps and exit steps,
// the built-ins after every service. The dialogs and the file service share the run's file
// scope, which starts empty.

#include "core/app_builder.hpp"

namespace vey {

void register_services(app_builder& builder);

} // namespace vey
