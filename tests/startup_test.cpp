#include "lib/startup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

extern const vey::embedded_assets vey_fixture_assets;

namespace vey {
namespace {

using testing::ExitedWithCode;

// A shell whose build and run are scripted by the test.
class scripted_shell : public shell_app {
public:
    explicit scripted_shell(result<int> outcome) : m_outcome(std::move(outcome)) {}
    result<int> run() override { return m_outcome; }

private:
    result<int> m_outcome;
};

shell_factory shell_that_runs(result<int> outcome) {
    return [outcome](app_builder, application_context) -> result<std::unique_ptr<shell_app>> {
        return std::unique_ptr<shell_app>(std::make_unique<scripted_shell>(outcome));
    };
}

startup_parts parts_with(shell_factory shell) {
    startup_parts parts;
    parts.assets = vey_fixture_assets;
    parts.make_shell = std::move(shell);
    return parts;
}

class StartupDeathTest : public testing::Test {
protected:
    StartupDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, EndsWithZeroOnceTheWindowHasClosed) {
    EXPECT_EXIT(run_with(parts_with(shell_that_runs(0))), ExitedWithCode(0), "");
}

TEST_F(StartupDeathTest, ReportsAContextThreadThatCannotBeCreated) {
    auto parts = parts_with(shell_that_runs(0));
    parts.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
        return EAGAIN;
    };
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^unable to create thread with 8MiB stack: Resource temporarily unavailable\n$");
}

TEST_F(StartupDeathTest, ReportsAConfigurationThatFailedOnItsThread) {
    auto parts = parts_with(shell_that_runs(0));
    parts.build_context = [](embedded_assets) -> application_context {
        throw std::runtime_error("out of memory");
    };
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^thread 'vey-context' failed: out of memory\n"
                "the generated configuration failed during its creation\n$");
}

TEST_F(StartupDeathTest, ReportsAnApplicationThatCouldNotBeBuilt) {
    auto parts =
        parts_with([](app_builder, application_context) -> result<std::unique_ptr<shell_app>> {
            return error{"cannot open display"};
        });
    EXPECT_EXIT(run_with(std::move(parts)), ExitedWithCode(101),
                "^error while running the application: cannot open display\n$");
}

TEST_F(StartupDeathTest, ReportsAWindowOrWebViewThatCouldNotBeCreated) {
    EXPECT_EXIT(run_with(parts_with(shell_that_runs(error{"web view could not be created"}))),
                ExitedWithCode(101), "^Failed to setup app: web view could not be created\n$");
}

TEST_F(StartupDeathTest, TurnsAFailureEscapingTheProgramIntoCode101) {
    EXPECT_EXIT(std::exit(start_routine([] { throw std::runtime_error("escaped"); })),
                ExitedWithCode(101), "vey: escaped");
    EXPECT_EXIT(std::exit(start_routine([] {})), ExitedWithCode(0), "");
}

TEST(Startup, BuildsTheConfigurationOnItsOwnThreadWith8MiBOfStack) {
    static std::size_t stack_size = 0;
    static bool on_main_thread = true;
    static const pthread_t main_thread = pthread_self();
    auto parts = parts_with(shell_that_runs(0));
    parts.build_context = [](embedded_assets assets) {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        on_main_thread = pthread_equal(pthread_self(), main_thread);
        return build_app_context(assets);
    };
    parts.make_shell = [](app_builder builder,
                          application_context) -> result<std::unique_ptr<shell_app>> {
        // Stop here: the test only needs what happened before the shell.
        throw std::runtime_error(builder.key().text().size() == 32 ? "built" : "no key");
    };
    EXPECT_THROW(run_with(std::move(parts)), std::runtime_error);
    EXPECT_GE(stack_size, context_thread_stack);
    EXPECT_FALSE(on_main_thread);
}

} // namespace
} // namespace vey
