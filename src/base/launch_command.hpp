#pragma once

// Starting a new, independent process from an argument vector, never through /bin/sh: the
// program itself again (the same executable with the same command-line arguments) or another one,
// such as a setup program.

#include "base/result.hpp"

#include <string>
#include <vector>

namespace vey {

struct launch_command {
    std::string executable;
    std::vector<std::string> arguments; // all but the program's own path
    // "NAME=value" entries set for the new process on top of the program's own environment.
    std::vector<std::string> environment{};
    // A session of its own, so that the process outlives the program and its terminal.
    bool own_session = false;
    // Descriptors of this process that the new one gets open, each under the number given
    // (close-on-exec or not here); every other descriptor stays as its close-on-exec flag says.
    struct passed_descriptor {
        int here;
        int there;
    };
    std::vector<passed_descriptor> descriptors{};
};

// Records the process's arguments; called once by the process entry, before anything else can
// change them.
void remember_launch(int argc, char** argv);

// The running program's executable (followed through /proc/self/exe, so a relative start path
// or a later change of folder does not matter) and the arguments remembered at start.
launch_command current_launch();

// Starts the command as a new, independent process and does not wait for it; fails with
// "cannot start <executable>: <why>". Thread-safe.
result<void> spawn_detached(const launch_command& command);

} // namespace vey
