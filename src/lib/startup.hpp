#pragma once

// Start-up: from the process entry to the running event loop, and the exit codes.
//
//   process_main(argc, argv) → program_main() → run()
//
// run() registers the services and the built-in operations, builds the configuration on a thread
// of its own with an 8 MiB stack, resolves the settings, lets the host core build the
// application on the desktop back end and runs its event loop until the window has closed; it
// never returns. The process ends with exit_success after the window closed (or a restart) and
// with exit_startup_failed when start-up failed or a failure escaped (core/exit_codes.hpp).

#include "base/result.hpp"
#include "config/app_context.hpp"
#include "config/host_settings.hpp"
#include "core/app_builder.hpp"
#include "core/exit_codes.hpp"
#include "core/platform.hpp"

#include <pthread.h>

#include <functional>
#include <memory>

namespace vey {

inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Makes the desktop back end (its event loop) for the configuration; the error is the reason
// it cannot.
using platform_factory =
    std::function<result<std::unique_ptr<core::platform>>(const application_context&)>;

// The parts that start-up puts together; tests replace some of them.
struct startup_parts {
    embedded_assets assets{};
    std::function<void(app_builder&)> register_services;
    std::function<application_context(embedded_assets)> build_context = build_app_context;
    int (*create_thread)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
        [](pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* arg) {
            return pthread_create(thread, attributes, body, arg);
        };
    environment_lookup environment = process_environment();
    platform_factory make_platform;
};

[[noreturn]] void run_with(startup_parts parts);

// Runs the program's main function: exit_success when it returns, exit_startup_failed when a
// failure escapes it (on any thread: an uncaught failure elsewhere ends the process so too).
int start_routine(void (*program)());

// The program's own entry points (main.cpp): process_main remembers the arguments for a restart
// and hands program_main to start_routine; program_main calls run, which puts the real services
// and the GTK back end (src/shell/gtk) together.
int process_main(int argc, char** argv);
void program_main();
[[noreturn]] void run();

} // namespace vey
