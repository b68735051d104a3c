/*
 * Drives run_with through its outcomes in death tests, each in a child process, because run_with
 * ends the process. A window that closes at once must end with code 0. Each failure (creating the
 * context thread, building the configuration, making the platform or creating the window) must end
 * with code 101 and a fixed message on stderr. parts_with fills startup_parts with the fixture
 * assets and a platform factory, and each test replaces single steps. The last test runs in
 * process and checks where the configuration is built.
 */
#include "fake_platform.hpp"
#include "lib/startup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

// Embedded assets prepared for the tests, defined outside this file.
extern const vey::embedded_assets vey_fixture_assets;

namespace vey {
namespace {

using testing::ExitedWithCode;

// A shell whose build and run are scripted by the test.
// A back end whose window closes at once (the run ends with 0), or cannot be made.
platform_factory window_that(std::optional<std::string> window_error = std::nullopt) {
    // The lambda copies window_error, so every platform made by this factory fails, or succeeds,
    // the same way.
    return [window_error](const application_context&) {
        return testing_support::platform_closing_at_once(window_error);
    };
}

// Only assets and make_platform are set; every other member keeps whatever default startup_parts
// gives it, unless a test replaces it.
startup_parts parts_with(platform_factory platform) {
    startup_parts parts;
    parts.assets = vey_fixture_assets;
    parts.make_platform = std::move(platform);
    return parts;
}

class StartupDeathTest : public testing::Test {
protected:
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // current process, which matters because run_with starts threads.
    StartupDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, EndsWithZeroOnceTheWindowHasClosed) {
    EXPECT_EXIT(run_with(parts_with(window_that())), ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ReportsAContextThreadThatCannotBeCreated) {
    auto parts = parts_with(window_that());
    // Takes pthread_create's signature and reports EAGAIN without starting anything. The expected
    // message ends with the system's text for EAGAIN.
    parts.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
        return EAGAIN;
    };
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
}

TEST_F(StartupDeathTest, ReportsAConfigurationThatFailedOnItsThread) {
    auto parts = parts_with(window_that());
    // The throw happens on the context thread, so this checks that the failure is carried back and
    // reported under that thread's name.
    parts.build_context = [](embedded_assets) -> application_context {
        throw std::runtime_error("out of memory");
    };
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^thread 'vey-context' failed: out of memory\n"
                "the generated configuration failed during its creation\n$");
}

TEST_F(StartupDeathTest, ReportsAnApplicationThatCouldNotBeBuilt) {
    // make_platform returns an error rather than throwing, and this is reported under a different
    // prefix from a window that cannot be created.
    auto parts =
        parts_with([](const application_context&) -> result<std::unique_ptr<core::platform>> {
            return error{"cannot open display"};
        });
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^error while running the application: cannot open display\n$");
}

TEST_F(StartupDeathTest, ReportsAWindowOrWebViewThatCouldNotBeCreated) {
    EXPECT_EXIT(run_with(parts_with(window_that("web view could not be created"))),
                ExitedWithCode(101), "^Failed to setup app: web view could not be created\n$");
}

TEST_F(StartupDeathTest, TurnsAFailureEscapingTheProgramIntoCode101) {
    // start_routine returns an exit code rather than exiting, so std::exit wraps it. An escaping
    // exception becomes 101 with "vey: " and its text, while a body that returns normally becomes
    // 0.
    EXPECT_EXIT(std::exit(start_routine([] { throw std::runtime_error("escaped"); })),
                ExitedWithCode(101), "vey: escaped");
    EXPECT_EXIT(std::exit(start_routine([] {})), ExitedWithCode(0), "");
}

TEST(Startup, BuildsTheConfigurationOnItsOwnThreadWith8MiBOfStack) {
    // The lambdas below capture nothing, so they report what they saw through these statics.
    static std::size_t stack_size = 0;
    static bool on_main_thread = true;
    // Initialised when control first reaches this line, on the test's own thread, so it names the
    // thread that calls run_with.
    static const pthread_t main_thread = pthread_self();
    auto parts = parts_with(window_that());
    parts.build_context = [](embedded_assets assets) {
        pthread_attr_t attributes;
        // pthread_getattr_np reads the running thread's actual attributes, including the stack
        // size it was created with.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        on_main_thread = pthread_equal(pthread_self(), main_thread);
        return build_app_context(assets);
    };
    parts.make_platform =
        [](const application_context&) -> result<std::unique_ptr<core::platform>> {
        // Stop here: the test only needs what happened before the back end.
        throw std::runtime_error("built");
    };
    // The throw from make_platform leaves run_with as an exception rather than ending the process,
    // which lets this test run without a death test.
    EXPECT_THROW(run_with(std::move(parts)), std::runtime_error);
    // GE rather than EQ, because the system may round a requested stack size up.
    EXPECT_GE(stack_size, context_thread_stack);
    EXPECT_FALSE(on_main_thread);
}

} // namespace
} // namespace vey
