#pragma once

// Handing over to the setup program: its argument vector for a passive update that starts the
// program again with its own arguments. It is started with spawn_detached (launch_command.hpp),
// as an argument vector, never through /bin/sh.

#include "base/launch_command.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vey::services {

// The descriptor number under which the setup gets the lock on its folder: one a shell script
// can name (a single digit), and not the 9 that the setup uses for a lock of its own.
inline constexpr int installer_lock_descriptor = 3;

// `setup` with "/P" (progress only, no questions), "/R" (start the program when done),
// "/UPDATE", "/ARGS", then `program_arguments` unchanged, each one argument; in a session of its
// own, so that it outlives the program and its terminal. VEY_PROGRAM_PID is set to this
// process's id, so that the setup waits for this program to end, whoever its parent is by then.
// `folder` is the private folder the setup lies in (download_folder.hpp) and `folder_lock` this
// process's descriptor of the lock on it: the setup gets that lock as descriptor
// installer_lock_descriptor, so that no start-up clean-up takes the folder while the setup runs,
// and is told both in VEY_SETUP_LOCK_FD and VEY_SETUP_FOLDER, so that it can remove the folder
// once it has installed and close the lock before it starts the program again.
launch_command installer_command(const std::filesystem::path& setup,
                                 const std::filesystem::path& folder, int folder_lock,
                                 const std::vector<std::string>& program_arguments);

} // namespace vey::services
