#include "fake_host.hpp"
#include "lib/registration.hpp"
#include "services/process/process_service.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace vey::services {
namespace {

using testing_support::bridge_rig;

TEST(ProcessService, RestartNeverAnswersAndStartsTheSameCommandAfterTheExitSteps) {
    char program[] = "/opt/vey/vey";
    char first[] = "--one";
    char second[] = "two words";
    char* argv[] = {program, first, second, nullptr};
    remember_launch(3, argv);

    std::vector<launch_command> started;
    bridge_rig rig;
    process_service process([&started](const launch_command& command) {
        started.push_back(command);
        return result<void>();
    });
    rig.attach(process);
    const auto answer = rig.call("process", "restart");
    EXPECT_FALSE(answer);
    ASSERT_EQ(rig.host->exit_requests.size(), 1u);
    EXPECT_TRUE(started.empty()) << "the new process starts only after the exit steps";

    rig.host->exit_requests[0]();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, (std::vector<std::string>{"--one", "two words"}));
    EXPECT_EQ(started[0].executable, std::filesystem::canonical("/proc/self/exe").string());
}

TEST(Relaunch, PassesEveryArgumentUnchangedWithoutAShell) {
    testing_support::temp_folder folder;
    const auto out = folder / "args";
    const std::string script = "printf '%s\\n' \"$@\" > '" + out + "'";
    const launch_command command{"/bin/sh", {"-c", script, "sh", "a b", "$(touch x)", "'; ls"}};
    ASSERT_TRUE(spawn_detached(command));
    for (int i = 0; i < 200 && testing_support::read_text(out).size() < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    EXPECT_EQ(testing_support::read_text(out), "a b\n$(touch x)\n'; ls\n");
}

// The setup's hand-over: a variable of its own on top of the program's environment, and a
// session of its own.
TEST(Relaunch, SetsTheGivenEnvironmentAndStartsItsOwnSession) {
    testing_support::temp_folder folder;
    const auto out = folder / "seen";
    ::setenv("VEY_RELAUNCH_KEPT", "kept", 1);
    ::setenv("VEY_RELAUNCH_SET", "old", 1);
    const std::string script = "echo \"$VEY_RELAUNCH_KEPT $VEY_RELAUNCH_SET\" $(ps -o sid= -p $$) "
                               "$$ > '" +
                               out + ".part'; mv '" + out + ".part' '" + out + "'";
    const launch_command command{"/bin/sh", {"-c", script}, {"VEY_RELAUNCH_SET=new"}, true};
    ASSERT_TRUE(spawn_detached(command));
    for (int i = 0; i < 300 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::unsetenv("VEY_RELAUNCH_KEPT");
    ::unsetenv("VEY_RELAUNCH_SET");
    std::istringstream seen(testing_support::read_text(out));
    std::string kept, set, session, pid;
    seen >> kept >> set >> session >> pid;
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(set, "new");
    EXPECT_EQ(session, pid) << "the process leads a session of its own";
}

// A descriptor handed to the new process under a number of the caller's choosing, also when it
// is that same number, although it is close-on-exec here.
class RelaunchDescriptor : public ::testing::TestWithParam<int> {};

TEST_P(RelaunchDescriptor, ReachesTheNewProcessUnderTheGivenNumber) {
    testing_support::temp_folder folder;
    const auto out = folder / "seen";
    const auto passed = folder / "passed";
    testing_support::write_text(passed, "");
    const int opened = ::open(passed.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    const int here = GetParam() < 0 ? opened : ::dup3(opened, GetParam(), O_CLOEXEC);
    ASSERT_GE(here, 0);
    const int there = GetParam() < 0 ? 7 : GetParam();
    const std::string script = "readlink /proc/$$/fd/" + std::to_string(there) + " > '" + out +
                               ".part'; mv '" + out + ".part' '" + out + "'";
    launch_command command{"/bin/sh", {"-c", script}};
    command.descriptors = {{here, there}};
    ASSERT_TRUE(spawn_detached(command));
    for (int i = 0; i < 300 && !std::filesystem::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::close(opened);
    if (here != opened) {
        ::close(here);
    }
    EXPECT_EQ(testing_support::read_text(out), passed + "\n");
}

// -1: the descriptor as it was opened, given as 7; 40: one numbered 40 here and there.
INSTANTIATE_TEST_SUITE_P(Numbers, RelaunchDescriptor, ::testing::Values(-1, 40));

TEST(Relaunch, ReportsAnExecutableThatCannotStart) {
    const auto started = spawn_detached({"/nonexistent/vey", {}});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error_text(), "cannot start /nonexistent/vey: No such file or directory");
}

TEST(Registration, RegistersTheServicesInTheirOrder) {
    app_builder builder;
    register_services(builder);
    std::vector<std::string> names;
    for (const auto& entry : builder.services().services()) {
        names.emplace_back(entry->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"opener", "dialog", "fs", "http", "updater",
                                               "process", "sql", "credentials"}));
}

} // namespace
} // namespace vey::services
