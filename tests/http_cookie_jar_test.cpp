// The HTTP service's cookie jar: where it lives, what start-up does with the file it finds, what
// the exit step writes, and the start-up failures that end the program.

#include "config/build_settings.hpp"
#include "fake_platform.hpp"
#include "http_test_support.hpp"
#include "lib/registration.hpp"
#include "lib/startup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

extern const vey::embedded_assets vey_fixture_assets;

namespace vey::services {
namespace {

using namespace testing_support;
using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

// Sets (or, with nullopt, removes) an environment variable for one scope.
class environment_change {
public:
    // Saves the current value, if any, before changing it, so the destructor can restore it.
    environment_change(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    // Puts the old value back, or removes the variable if it had none.
    ~environment_change() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name passed in must outlive this object. The tests pass
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// One local server per test. /set answers with four Set-Cookie headers, and /cookies echoes back
// the Cookie header it received.
class HttpCookieJar : public testing::Test {
protected:
    HttpCookieJar() {
        server.routes().Get("/set", [](const httplib::Request&, httplib::Response& reply) {
            // Four kinds of cookie: a persistent one, a persistent HttpOnly one, a session cookie
            // without Max-Age, and one with Max-Age=0 that expires at once.
            reply.set_header("Set-Cookie", "kept=1; Max-Age=3600");
            reply.set_header("Set-Cookie", "hidden=2; Max-Age=3600; HttpOnly");
            reply.set_header("Set-Cookie", "session=3");
            reply.set_header("Set-Cookie", "gone=4; Max-Age=0");
        });
        server.routes().Get("/cookies",
                            [](const httplib::Request& request, httplib::Response& reply) {
                                reply.set_content(request.get_header_value("Cookie"), "text/plain");
                            });
        server.start();
    }

    std::string folder() const {
        // The folder lies under parents that do not exist yet, so the service has to create the
        // whole chain.
        return (data.path() / "missing/parents" / build_settings::identifier).string();
    }
    std::string jar() const { return folder() + "/.cookies"; }

    vey::host_settings settings() const {
        // Only local_folder is set; every other setting stays default.
        vey::host_settings settings;
        settings.local_folder = folder();
        return settings;
    }

    // One run of the program's HTTP service: start-up step, a request, exit step.
    std::string run_once(const std::string& path) {
        // A fresh rig per run, so cookies can cross runs only through the jar file.
        http_rig rig(settings());
        const auto started = rig.service.start();
        EXPECT_TRUE(started) << started.error_text();
        const auto result = rig.fetch("GET", server.url(path));
        EXPECT_EQ(result.error, "");
        // The exit step is the one expected to write the jar.
        rig.service.exit();
        return result.body;
    }

    temp_folder data;
    local_server server;
};

TEST_F(HttpCookieJar, KeepsTheServersCookiesAcrossARestart) {
    run_once("/set");
    struct stat info {};
    ASSERT_EQ(::stat(jar().c_str(), &info), 0);
    // The jar must be readable and writable by its owner only, and must parse as a cookie file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(parse_cookie_file(read_text(jar())));

    const auto sent = run_once("/cookies");
    // Session and HttpOnly cookies survive the restart too, but the expired one is never sent.
    for (const char* cookie : {"kept=1", "hidden=2", "session=3"}) {
        EXPECT_THAT(sent, HasSubstr(cookie));
    }
    EXPECT_THAT(sent, Not(HasSubstr("gone")));
}

struct jar_case {
    const char* what;
    std::string content;
    const char* sent; // the Cookie header of the first request
};

class HttpCookieJarFiles : public HttpCookieJar, public testing::WithParamInterface<jar_case> {};

// Any flaw anywhere in the file discards all of it, so only the well-formed jar sends its cookie.
TEST_P(HttpCookieJarFiles, StartsEmptyUnlessTheWholeFileReadsAsAJar) {
    fs::create_directories(folder());
    write_text(jar(), GetParam().content);
    EXPECT_EQ(run_once("/cookies"), GetParam().sent) << GetParam().what;
    // The exit step has replaced the file with a jar that reads again.
    EXPECT_TRUE(parse_cookie_file(read_text(jar())));
    // Even after a file was discarded, new cookies are stored and sent on the next run.
    run_once("/set");
    EXPECT_THAT(run_once("/cookies"), HasSubstr("kept=1"));
}

// A well-formed line has seven tab-separated fields. The damaged case adds a line with a bad flag
// and too few fields, and the missing-field case lacks the value.
const std::string stored = "127.0.0.1\tFALSE\t/\tFALSE\t0\tstored\tyes\n";

INSTANTIATE_TEST_SUITE_P(
    Files, HttpCookieJarFiles,
    testing::Values(jar_case{"a jar", "# Netscape HTTP Cookie File\n\n" + stored, "stored=yes"},
                    jar_case{"an empty file", "", ""},
                    jar_case{"binary garbage", std::string("\x00\x01\xfe\xff", 4) + stored, ""},
                    jar_case{"a jar with a damaged line", stored + "127.0.0.1\tMAYBE\t/\n", ""},
                    jar_case{"a cookie with a field missing",
                             "127.0.0.1\tFALSE\t/\tFALSE\t0\tstored\n", ""}));

// The host resolves no local folder when the user has no home folder.
TEST_F(HttpCookieJar, WithoutALocalFolderStartUpFails) {
    // A default rig has no local folder, as when the user has no home folder. Start-up refuses and
    // creates nothing on disk.
    http_rig rig;
    const auto started = rig.service.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error_text(),
              "cannot find the local data folder: the user has no home folder");
    EXPECT_FALSE(fs::exists(folder()));
}

// --- start-up failures, through the program's own start-up and registration -------------------

std::string regex_escaped(const std::string& text) {
    // Puts a backslash before each regex metacharacter, so a path is matched literally by the
    // EXPECT_EXIT pattern.
    std::string out;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// prepare shapes the data folder before start-up, code is the expected exit status, and report
// builds the stderr pattern for that folder.
struct startup_case {
    const char* what;
    std::function<void(const fs::path&)> prepare; // given the data folder
    int code;
    std::function<std::string(const fs::path&)> report;
};

class HttpStartupDeathTest : public testing::TestWithParam<startup_case> {
protected:
    // Forked where it stands (no thread runs yet), so that the child sees this test's folder.
    HttpStartupDeathTest() { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(HttpStartupDeathTest, OpensTheJarOrEndsStartUpWithItsReport) {
    const temp_folder data;
    // The data folder that start-up will resolve once XDG_DATA_HOME points at the share folder
    // below.
    const auto folder = data.path() / "share" / build_settings::identifier;
    GetParam().prepare(folder);
    // Restored or removed when the test body ends.
    const environment_change xdg("XDG_DATA_HOME", (data.path() / "share").string());
    startup_parts parts;
    parts.assets = vey_fixture_assets;
    parts.register_services = register_services;
    parts.make_platform = [](const application_context&) {
        return testing_support::platform_closing_at_once();
    };
    // run_with must end the process with the case's exit code and print stderr matching the case's
    // report.
    EXPECT_EXIT(run_with(std::move(parts)), testing::ExitedWithCode(GetParam().code),
                GetParam().report(folder));
    if (GetParam().code == exit_success) {
        // The parent process checks the jar after the child has exited, through the shared file
        // system.
        EXPECT_TRUE(fs::is_regular_file(folder / ".cookies"));
    }
}

// A first run prints nothing. A jar path that is a directory, or a parent that is a regular file,
// ends start-up with exit_startup_failed and one line naming the path and the OS error.
INSTANTIATE_TEST_SUITE_P(
    Folders, HttpStartupDeathTest,
    testing::Values(
        startup_case{"a first run", [](const fs::path&) {}, exit_success,
                     [](const fs::path&) { return std::string("^$"); }},
        startup_case{"a jar that is a folder",
                     [](const fs::path& folder) { fs::create_directories(folder / ".cookies"); },
                     exit_startup_failed,
                     [](const fs::path& folder) {
                         return "^error while running the application: cannot open the cookie "
                                "jar " +
                                regex_escaped((folder / ".cookies").string()) +
                                ": Is a directory \\(os error 21\\)\n$";
                     }},
        startup_case{"a folder that cannot be created",
                     [](const fs::path& folder) {
                         // Creates the grandparent, then a regular file where the parent folder
                         // should be, so creating the data folder fails with "Not a directory".
                         fs::create_directories(folder.parent_path().parent_path());
                         write_text(folder.parent_path().string(), "a file, not a folder");
                     },
                     exit_startup_failed,
                     [](const fs::path& folder) {
                         return "^error while running the application: cannot create the folder " +
                                regex_escaped(folder.parent_path().string()) +
                                ": Not a directory \\(os error 20\\)\n$";
                     }}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace vey::services
