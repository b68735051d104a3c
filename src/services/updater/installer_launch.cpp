#include "services/updater/installer_launch.hpp"

#include <spawn.h>

#include <cstring>

extern char** environ;

namespace vey::services {

namespace {

struct spawn_attributes {
    posix_spawnattr_t value{};
    spawn_attributes() { ::posix_spawnattr_init(&value); }
    ~spawn_attributes() { ::posix_spawnattr_destroy(&value); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
};

} // namespace

launch_command installer_command(const std::filesystem::path& setup,
                                 const std::vector<std::string>& program_arguments) {
    launch_command command{setup.string(), {"/P", "/R", "/UPDATE", "/ARGS"}};
    command.arguments.insert(command.arguments.end(), program_arguments.begin(),
                             program_arguments.end());
    return command;
}

result<void> spawn_in_new_session(const launch_command& command) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.executable.c_str()));
    for (const auto& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    spawn_attributes attributes;
    ::posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, command.executable.c_str(), nullptr, &attributes.value,
                                     argv.data(), environ);
    if (failed != 0) {
        return error{"cannot start " + command.executable + ": " + std::strerror(failed)};
    }
    return {};
}

} // namespace vey::services
