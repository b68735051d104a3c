// The built program itself, started as a user would start it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct outcome {
    int code = -1;
    std::string stderr_text;
};

// Runs the program with the given environment changes; stdout is discarded.
outcome run_program(const std::string& environment) {
    const std::string command =
        environment + " ASAN_OPTIONS=detect_leaks=0 '" VEY_PROGRAM "' 2>&1 >/dev/null";
    outcome result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer{};
    while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.stderr_text.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Program, EndsWith101AndItsReportWhenThereIsNoDisplay) {
    const auto result = run_program("env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(result.code, 101);
    EXPECT_EQ(result.stderr_text, "error while running the application: the event loop could not "
                                  "be created: cannot open the display\n");
}

} // namespace
