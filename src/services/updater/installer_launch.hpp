#pragma once

// Handing over to the setup program: its argument vector for a passive update that starts the
// program again with its own arguments, and starting it without a shell.

#include "base/result.hpp"
#include "services/process/relaunch.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vey::services {

// `setup` with "/P" (progress only, no questions), "/R" (start the program when done),
// "/UPDATE", "/ARGS", then `program_arguments` unchanged, each one argument.
launch_command installer_command(const std::filesystem::path& setup,
                                 const std::vector<std::string>& program_arguments);

// Starts the command as an independent process in a session of its own, so that it outlives the
// program and its terminal; does not wait. Thread-safe.
result<void> spawn_in_new_session(const launch_command& command);

} // namespace vey::services
