/*
 * Puts start-up together: run_with registers the services into an app_builder, builds the
 * application context on a thread whose stack is context_thread_stack, resolves the settings,
 * makes the back end and hands all four to host_core, then ends the process with the host's exit
 * code. build_configuration passes a context_job to the thread through a void pointer and reads it
 * back after the join, and an empty optional there means the build threw. start_routine adds a
 * terminate handler, so a failure escaping any thread is printed and ends the process with
 * exit_startup_failed.
 */
#include "lib/startup.hpp"

#include "base/os_error.hpp"
#include "core/host_core.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace vey {

namespace {

// Shared by build_configuration and the thread. The optional stays empty when build_context
// throws, and that is how the caller learns of the failure.
struct context_job {
    const startup_parts* parts;
    std::optional<application_context> context;
};

void* build_on_thread(void* opaque) {
    auto* job = static_cast<context_job*>(opaque);
    try {
        // Failures are caught inside the thread body, so the caller reports them after the join
        // instead of the process terminating from this thread.
        job->context.emplace(job->parts->build_context(job->parts->assets));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "thread 'vey-context' failed: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "thread 'vey-context' failed\n");
    }
    return nullptr;
}

// Ends with std::exit, so exit handlers and static destructors run, unlike the std::_Exit taken
// after a failed context build.
[[noreturn]] void fail_startup(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::exit(exit_startup_failed);
}

application_context build_configuration(const startup_parts& parts) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    context_job job{&parts, std::nullopt};
    pthread_t thread{};
    // Goes through startup_parts::create_thread, which tests may replace. A nonzero return is the
    // error code that is reported.
    const int failed = parts.create_thread(&thread, &attributes, build_on_thread, &job);
    // The attributes are needed only to create the thread, so they are destroyed before either
    // outcome is handled.
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        fail_startup("unable to create thread with 8MiB stack: ", os_error_reason(failed));
    }
    pthread_setname_np(thread, "vey-context");
    // The join waits for the build to finish, so job is read only after the thread is done with
    // it.
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fputs("the generated configuration failed during its creation\n", stderr);
        std::fflush(stderr);
        std::_Exit(exit_startup_failed);
    }
    return std::move(*job.context);
}

} // namespace

void run_with(startup_parts parts) {
    app_builder builder;
    if (parts.register_services) {
        parts.register_services(builder);
    }
    auto context = build_configuration(parts);
    auto settings = resolve_host_settings(context, parts.environment);
    auto backend = parts.make_platform(context);
    if (!backend) {
        fail_startup("error while running the application: ", backend.error_text());
    }
    // The host is gone (its threads joined) before the process ends, whichever way it ends.
    const char* failed_stage = "Failed to setup app: ";
    // The lambda scopes host, so its destructor, which joins its threads, runs before the
    // std::exit below. std::exit would not unwind this frame.
    const auto code = [&]() -> result<int> {
        core::host_core host(std::move(builder), std::move(context), std::move(settings),
                             std::move(backend).value());
        if (auto built = host.build(); !built) {
            // A failed build is reported with this prefix, while a failed run keeps the initial
            // one.
            failed_stage = "error while running the application: ";
            return std::move(built).take_error();
        }
        return host.run();
    }();
    if (!code) {
        fail_startup(failed_stage, code.error_text());
    }
    // Whatever host.run returned becomes the process's exit status.
    std::fflush(stdout);
    std::exit(*code);
}

int start_routine(void (*program)()) {
    // Covers exceptions escaping any thread, where the try below cannot reach. It prints the
    // current failure, if there is one, and ends the process at once.
    std::set_terminate([] {
        if (const auto failure = std::current_exception()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& escaped) {
                std::fprintf(stderr, "vey: %s\n", escaped.what());
            } catch (...) {
                std::fputs("vey: unknown failure\n", stderr);
            }
        }
        std::_Exit(exit_startup_failed);
    });
    try {
        program();
    } catch (const std::exception& escaped) {
        std::fprintf(stderr, "vey: %s\n", escaped.what());
        return exit_startup_failed;
    } catch (...) {
        std::fputs("vey: unknown failure\n", stderr);
        return exit_startup_failed;
    }
    return exit_success;
}

} // namespace vey
