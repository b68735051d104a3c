/*
 * Builds the launch command for a passive update, passing the setup this process's id, the
 * folder's path and the lock on it.
 */
#include "services/updater/installer_launch.hpp"

#include <unistd.h>

namespace vey::services {

launch_command installer_command(const std::filesystem::path& setup,
                                 const std::filesystem::path& folder, int folder_lock,
                                 const std::vector<std::string>& program_arguments) {
    // The descriptor pair hands folder_lock to the setup under the number
    // installer_lock_descriptor, which VEY_SETUP_LOCK_FD names.
    launch_command command{setup.string(),
                           {"/P", "/R", "/UPDATE", "/ARGS"},
                           {"VEY_PROGRAM_PID=" + std::to_string(::getpid()),
                            "VEY_SETUP_LOCK_FD=" + std::to_string(installer_lock_descriptor),
                            "VEY_SETUP_FOLDER=" + folder.string()},
                           true,
                           {{folder_lock, installer_lock_descriptor}}};
    command.arguments.insert(command.arguments.end(), program_arguments.begin(),
                             program_arguments.end());
    return command;
}

} // namespace vey::services
