#pragma once

// Handing over to the setup program: its argument vector for a passive update that starts the
// program again with its own arguments. It is started with spawn_detached (relaunch.hpp), without
// a shell.

#include "services/process/relaunch.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vey::services {

// `setup` with "/P" (progress only, no questions), "/R" (start the program when done),
// "/UPDATE", "/ARGS", then `program_arguments` unchanged, each one argument; in a session of its
// own, so that it outlives the program and its terminal, and with VEY_PROGRAM_PID set to this
// process's id, so that the setup waits for this program to end, whoever its parent is by then.
launch_command installer_command(const std::filesystem::path& setup,
                                 const std::vector<std::string>& program_arguments);

} // namespace vey::services
