// The setup program that `make package` builds, and the release manifest script, run for real on
// a stand-in program (a script that notes its arguments) in a home folder of the test's own.

#include "services/updater/manifest.hpp"
#include "services/updater/package_signature.hpp"
#include "temp_folder.hpp"
#include "updater_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace {

using namespace vey;
using namespace vey::services;
using namespace vey::testing_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string source = VEY_SOURCE_DIR;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The exit code of a shell command.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Packages of two versions of a stand-in program, made once for the suite.
class SetupProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_packages = new temp_folder;
        for (const char* version : {"0.6.0", "0.7.0"}) {
            const auto program = *s_packages / (std::string("vey-") + version);
            write_text(program,
                       std::string("#!/bin/sh\n") +
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/started-" +
                           version + "\"\n");
            fs::permissions(program, fs::perms::owner_all);
            ASSERT_EQ(run("bash " + quoted(source + "/scripts/package.sh") + " " + quoted(program) +
                          " " + version + " " + quoted(s_packages->path().string())),
                      0);
        }
    }
    static void TearDownTestSuite() { delete s_packages; }

    static std::string package(const std::string& version) {
        return *s_packages / ("vey-setup-" + version + "-linux-x86_64.run");
    }

    // Runs a setup as the user of `home`; the arguments are passed as they are.
    int setup(const std::string& file, const std::vector<std::string>& arguments) {
        std::string command = "cd / && env HOME=" + quoted(home.path().string()) +
                              " XDG_DATA_HOME= XDG_STATE_HOME= sh " + quoted(file);
        for (const auto& argument : arguments) {
            command += " " + quoted(argument);
        }
        return run(command + " </dev/null");
    }

    fs::path opt() const { return home.path() / ".local/opt"; }
    std::string installed_program() const { return read_text((opt() / "vey/vey").string()); }

    // The lines a started stand-in wrote, once it has written them; waits up to `limit`.
    std::optional<std::string> started(const std::string& version,
                                       std::chrono::milliseconds limit = 5s) const {
        const auto file = home.path() / ("started-" + version);
        for (auto waited = 0ms; waited < limit && !fs::exists(file); waited += 20ms) {
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(20ms);
        return fs::exists(file) ? std::optional(read_text(file.string())) : std::nullopt;
    }

    std::vector<std::string> entries_of(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    temp_folder home;
    static inline temp_folder* s_packages = nullptr;
};

TEST_F(SetupProgram, InstallsForTheUserAndStartsTheProgramWithTheHandedArguments) {
    ASSERT_EQ(setup(package("0.6.0"), {"/P", "/R", "/ARGS", "two words", "say \"hi\"", "it's"}), 0);
    EXPECT_EQ(started("0.6.0"), "two words\nsay \"hi\"\nit's\n");
    EXPECT_TRUE(fs::is_symlink(opt() / "vey"));
    EXPECT_EQ(fs::read_symlink(home.path() / ".local/bin/vey"), opt() / "vey/vey");
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    const auto share = home.path() / ".local/share";
    for (const char* size : {"32x32", "48x48", "64x64", "128x128", "256x256"}) {
        EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor" / size / "apps/vey.png")) << size;
    }
    const auto entry = read_text((share / "applications/vey.desktop").string());
    EXPECT_NE(entry.find("Exec=\"" + (opt() / "vey/vey").string() + "\" %U\n"), std::string::npos)
        << entry;
    EXPECT_NE(entry.find("Icon=vey\n"), std::string::npos);
    const auto log = read_text((home.path() / ".local/state/vey/setup.log").string());
    EXPECT_NE(log.find("argument: /P\nargument: /R\nargument: /ARGS\nargument: two words\n"
                       "argument: say \"hi\"\nargument: it's\n"),
              std::string::npos)
        << log;
}

TEST_F(SetupProgram, ReplacesAnEarlierVersionAndRemovesIt) {
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0);
    ASSERT_EQ(setup(package("0.7.0"), {"/P"}), 0);
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.7.0"));
    const auto names = entries_of(opt());
    ASSERT_EQ(names.size(), 2u) << "the link and one version folder";
    EXPECT_EQ(names[0], "vey");
    EXPECT_TRUE(names[1].starts_with("vey-0.7.0.")) << names[1];
    EXPECT_FALSE(started("0.7.0", 500ms)) << "without /R nothing starts";
}

TEST_F(SetupProgram, ReplacesAnInstallationInAPlainFolder) {
    fs::create_directories(opt() / "vey");
    write_text((opt() / "vey/vey").string(), "old");
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0);
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    EXPECT_EQ(entries_of(opt()).size(), 2u);
}

TEST_F(SetupProgram, ADamagedPackageLeavesTheEarlierInstallationWorking) {
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0);
    const auto before = entries_of(opt());
    const auto damaged = home / "damaged.run";
    const auto whole = read_text(package("0.7.0"));
    write_text(damaged, whole.substr(0, whole.size() - whole.size() / 3));
    EXPECT_NE(setup(damaged, {"/P", "/R"}), 0);
    EXPECT_EQ(entries_of(opt()), before) << "no half-unpacked folder is left";
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    EXPECT_FALSE(started("0.7.0", 500ms));
}

TEST_F(SetupProgram, RefusesAnUnknownSwitchBeforeTouchingAnything) {
    EXPECT_EQ(setup(package("0.6.0"), {"/P", "/S"}), 2);
    EXPECT_FALSE(fs::exists(opt()));
}

TEST_F(SetupProgram, TheReleaseManifestOffersThePackageSignedForTheProgram) {
    minisign_keys keys;
    ASSERT_TRUE(keys.made());
    const auto notes = home / "notes.txt";
    write_text(notes, "Faster \"exports\"\n\tC:\\path\nlast line");
    const auto manifest = home / "update.json";
    ASSERT_EQ(run("(bash " + quoted(source + "/scripts/release-manifest.sh") + " " +
                  quoted(package("0.7.0")) + " " + quoted(keys.secret_file()) +
                  " https://releases.vey.app/vey/vey-setup-0.7.0.run " + quoted(notes) + " > " +
                  quoted(manifest) + ")"),
              0);
    const auto parsed = nlohmann::json::parse(read_text(manifest), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << read_text(manifest);
    const auto release = read_manifest(parsed, platform_keys(true));
    ASSERT_TRUE(release.ok()) << release.error_text();
    EXPECT_EQ(release->version.text(), "0.7.0");
    EXPECT_EQ(release->notes, "Faster \"exports\"\n\tC:\\path\nlast line");
    EXPECT_EQ(release->url, "https://releases.vey.app/vey/vey-setup-0.7.0.run");
    EXPECT_TRUE(parsed["platforms"].contains("linux-x86_64-setup"));
    ASSERT_TRUE(release->date.has_value());
    EXPECT_TRUE(check_rfc3339(*release->date).ok());

    auto signature = package_signature::decode(keys.public_base64(), release->signature);
    ASSERT_TRUE(signature.ok()) << signature.error_text();
    const auto bytes = read_text(package("0.7.0"));
    signature->update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_TRUE(signature->finish(package("0.7.0")).ok());
}

} // namespace
