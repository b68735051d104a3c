/*
 * Builds and starts child processes with posix_spawn. remember_launch stores the arguments at
 * start, current_launch pairs them with the executable path read from /proc/self/exe, and
 * spawn_detached turns a launch_command into argv and envp arrays. The environment passed on is
 * the program's own, minus every variable the command redefines, followed by the command's
 * entries. Two small holders tie the posix_spawn attribute and file-action objects to a scope, so
 * they are destroyed on every return.
 */
#include "base/launch_command.hpp"

#include "base/os_error.hpp"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

extern char** environ;

namespace vey {

namespace {

// A function-local static, made on first use, keeps the arguments for the whole run;
// remember_launch fills it and current_launch copies it.
std::vector<std::string>& remembered_arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

struct spawn_attributes {
    posix_spawnattr_t value{};
    spawn_attributes() { ::posix_spawnattr_init(&value); }
    ~spawn_attributes() { ::posix_spawnattr_destroy(&value); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

struct spawn_actions {
    posix_spawn_file_actions_t value{};
    spawn_actions() { ::posix_spawn_file_actions_init(&value); }
    ~spawn_actions() { ::posix_spawn_file_actions_destroy(&value); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
};

// Whether `entry` ("NAME=value") of the program's environment names a variable the command sets.
bool replaced(const std::vector<std::string>& settings, std::string_view entry) {
    // The name keeps its "=", so "HOME=/x" gives "HOME=", and "PATH=" does not match a setting
    // "PATHEXT=...".
    const auto name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(settings.begin(), settings.end(),
                       [&](const std::string& setting) { return setting.starts_with(name); });
}

} // namespace

void remember_launch(int argc, char** argv) {
    auto& arguments = remembered_arguments();
    // argv[0] is skipped, since launch_command.arguments excludes the program's path; an argc of 0
    // stores nothing.
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

launch_command current_launch() {
    launch_command command;
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the length it answers bounds the copy; on failure (-1)
    // or an empty answer the executable stays empty.
    const auto length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        command.executable.assign(buffer, static_cast<std::size_t>(length));
        // An executable replaced while running (an update) is reported with this suffix; the
        // new file at the same path is the one to start.
        const std::string deleted = " (deleted)";
        // The size test keeps a path that is only the suffix from being cut to nothing.
        if (command.executable.size() > deleted.size() &&
            command.executable.compare(command.executable.size() - deleted.size(), deleted.size(),
                                       deleted) == 0) {
            command.executable.resize(command.executable.size() - deleted.size());
        }
    }
    command.arguments = remembered_arguments();
    return command;
}

result<void> spawn_detached(const launch_command& command) {
    std::vector<char*> argv;
    // argv[0] is the executable path itself; the const_casts only fit posix_spawn's char* const[]
    // parameters.
    argv.push_back(const_cast<char*>(command.executable.c_str()));
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Entries point into environ and command.environment without copying, so both must stay
    // unchanged until posix_spawn below has run.
    for (char** entry = environ; *entry; ++entry) {
        if (!replaced(command.environment, *entry)) {
            envp.push_back(*entry);
        }
    }
    for (const auto& entry : command.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    spawn_attributes attributes;
    if (command.own_session) {
        ::posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID);
    }
    // A descriptor duplicated onto its own number loses its close-on-exec flag in the child.
    spawn_actions actions;
    for (const auto& passed : command.descriptors) {
        ::posix_spawn_file_actions_adddup2(&actions.value, passed.here, passed.there);
    }
    pid_t child = 0;
    // posix_spawn answers its error number instead of setting errno; no wait follows, so the child
    // runs on its own.
    const int failed = ::posix_spawn(&child, command.executable.c_str(), &actions.value,
                                     &attributes.value, argv.data(), envp.data());
    if (failed != 0) {
        return error{"cannot start " + command.executable + ": " + os_error_reason(failed)};
    }
    return {};
}

} // namespace vey
