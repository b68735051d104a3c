#pragma once

// Reading the process's environment through a lookup that tests replace. In the program only the
// settings' resolution (host_settings.hpp) reads it. Any thread, as long as nothing changes the
// environment meanwhile.

#include <cstdlib>
#include <functional>

namespace vey {

// Looks an environment variable up; null when it is not set.
using environment_lookup = std::function<const char*(const char*)>;

// The process's own environment.
inline environment_lookup process_environment() {
    return [](const char* name) { return std::getenv(name); };
}

} // namespace vey
