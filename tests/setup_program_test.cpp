// The setup program that `make package` builds, and the release manifest script, run for real on
// a stand-in program (a script that notes its arguments) in a home folder of the test's own.

#include "config/build_settings.hpp"
#include "services/updater/manifest.hpp"
#include "services/updater/package_signature.hpp"
#include "temp_folder.hpp"
#include "updater_test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>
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

// The arguments of a desktop entry's Exec value as a launcher reads them: the string's own
// escapes first (a backslash before s, n, t, r or itself), then words split at spaces, where a
// double-quoted word takes `"`, `` ` ``, `$` and `\` after a backslash, and "%%" is one "%".
// Nothing for a value that a launcher would refuse (a quote left open, a lone "%").
std::optional<std::vector<std::string>> exec_arguments(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        text += next == 's'   ? ' '
                : next == 'n' ? '\n'
                : next == 't' ? '\t'
                : next == 'r' ? '\r'
                              : next;
    }
    std::vector<std::string> words;
    std::optional<std::string> word;
    bool in_quotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes && c == '\\' && i + 1 < text.size() &&
            std::string_view("\"`$\\").find(text[i + 1]) != std::string_view::npos) {
            *word += text[++i];
        } else if (c == '"') {
            in_quotes = !in_quotes;
            word = word.value_or("");
        } else if (c == ' ' && !in_quotes) {
            if (word) {
                words.push_back(*word);
            }
            word.reset();
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            word = word.value_or("") + '%';
            ++i;
        } else if (c == '%' && (i + 1 == text.size() || !std::isalpha(text[i + 1]))) {
            return std::nullopt;
        } else {
            word = word.value_or("") + c;
        }
    }
    if (in_quotes) {
        return std::nullopt;
    }
    if (word) {
        words.push_back(*word);
    }
    return words;
}

// The value of `key` in a desktop entry's text.
std::string entry_value(const std::string& entry, const std::string& key) {
    const auto start = entry.find("\n" + key + "=");
    if (start == std::string::npos) {
        return {};
    }
    const auto from = start + key.size() + 2;
    return entry.substr(from, entry.find('\n', from) - from);
}

// A process of the test's own that runs `program` with `arguments` until it ends or is stopped.
class child_process {
public:
    explicit child_process(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
    }
    ~child_process() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// A process id that no process has: ids stay below the kernel's pid_max.
std::string unused_process_id() {
    auto text = read_text("/proc/sys/kernel/pid_max");
    return text.substr(0, text.find('\n'));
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

    // Runs a setup as the user of `home_path`; the arguments are passed as they are. The shell
    // commands in `before_start` run first in the process that then becomes the setup (so `$$`
    // there is the setup's process id), with `environment` added; stderr goes to errors().
    int setup(const std::string& file, const std::vector<std::string>& arguments) {
        std::string command = "cd / && env HOME=" + quoted(home_path.string()) +
                              " XDG_DATA_HOME= XDG_STATE_HOME= XDG_CACHE_HOME=";
        for (const auto& [name, value] : environment) {
            command += " " + name + "=" + quoted(value);
        }
        command +=
            " sh -c " + quoted(before_start + "\nexec sh \"$0\" \"$@\"") + " " + quoted(file);
        for (const auto& argument : arguments) {
            command += " " + quoted(argument);
        }
        const int status =
            std::system((command + " </dev/null >/dev/null 2>" + quoted(home / "errors")).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() const { return read_text(home / "errors"); }

    fs::path opt() const { return home_path / ".local/opt"; }
    fs::path share() const { return home_path / ".local/share"; }
    std::string installed_program() const { return read_text((opt() / "vey/vey").string()); }

    // The lines a started stand-in wrote, once it has written them; waits up to `limit`.
    std::optional<std::string> started(const std::string& version,
                                       std::chrono::milliseconds limit = 5s) const {
        const auto file = home_path / ("started-" + version);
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
    fs::path home_path = home.path();
    std::vector<std::pair<std::string, std::string>> environment;
    std::string before_start;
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
    const auto log = read_text((home.path() / ".local/state/vey/setup.log").string());
    EXPECT_NE(log.find("argument: /S\n"), std::string::npos) << "the refused run is noted too";
}

// Homes whose path a desktop entry must quote and escape; the launcher finds the real program.
class SetupProgramHome : public SetupProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(SetupProgramHome, TheDesktopEntryNamesTheInstalledProgram) {
    home_path = home.path() / GetParam();
    fs::create_directories(home_path);
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0) << errors();
    const auto entry_file = share() / "applications/vey.desktop";
    EXPECT_EQ(run("desktop-file-validate " + quoted(entry_file.string())), 0)
        << read_text(entry_file.string());
    const auto arguments = exec_arguments(entry_value(read_text(entry_file.string()), "Exec"));
    ASSERT_TRUE(arguments) << read_text(entry_file.string());
    EXPECT_EQ(*arguments, (std::vector<std::string>{(opt() / "vey/vey").string(), "%U"}));
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
}

INSTANTIATE_TEST_SUITE_P(Paths, SetupProgramHome,
                         ::testing::Values("two words", "say \"hi\"", "cost $HOME", "back`tick`",
                                           "100% sure %U", "back\\slash \\\\n",
                                           "all \"of\" $them `x` 50% a\\b 'it's'", "tab\there \\t",
                                           "carriage\rreturn \\r"));

TEST_F(SetupProgram, ALauncherStartsTheProgramFromTheDesktopEntry) {
    home_path = home.path() / "say \"hi\" $HOME `x` it's";
    fs::create_directories(home_path);
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0) << errors();
    ASSERT_EQ(run("env HOME=" + quoted(home_path.string()) + " gio launch " +
                  quoted((share() / "applications/vey.desktop").string())),
              0);
    EXPECT_EQ(started("0.6.0"), "");
}

// As a user starts a downloaded setup: from its folder, by a relative name.
TEST_F(SetupProgram, InstallsWhenStartedByARelativePath) {
    const fs::path file = package("0.6.0");
    before_start = "cd " + quoted(file.parent_path().string());
    ASSERT_EQ(setup("./" + file.filename().string(), {"/P"}), 0) << errors();
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    EXPECT_TRUE(fs::is_regular_file(share() / "applications/vey.desktop"));
}

// Homes whose path the setup does not write into a desktop entry: one holding a line break, a
// control character other than the tab and the carriage return (those are written as escapes), or
// bytes that are not UTF-8 text.
struct refused_home_case {
    const char* name;
    const char* path; // below the test's folder
    const char* message;
};

class SetupProgramRefusedHome : public SetupProgram,
                                public ::testing::WithParamInterface<refused_home_case> {};

TEST_P(SetupProgramRefusedHome, IsRefusedBeforeAnythingIsWritten) {
    home_path = home.path() / GetParam().path;
    fs::create_directories(home_path);
    EXPECT_EQ(setup(package("0.6.0"), {"/P"}), 1);
    EXPECT_NE(errors().find(GetParam().message), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(opt()));
    EXPECT_FALSE(fs::exists(share() / "applications"));
}

constexpr auto control_character = "the home folder's path holds a control character";
constexpr auto not_utf8 = "the home folder's path is not UTF-8 text";
INSTANTIATE_TEST_SUITE_P(
    Paths, SetupProgramRefusedHome,
    ::testing::Values(refused_home_case{"line_break", "first\nsecond",
                                        "the home folder's path holds a line break"},
                      refused_home_case{"escape", "red\x1b[31m", control_character},
                      refused_home_case{"bell", "ring\x07", control_character},
                      refused_home_case{"delete", "rub\x7f", control_character},
                      refused_home_case{"latin_1", "caf\xe9", not_utf8},
                      refused_home_case{"surrogate", "half \xed\xa0\x80", not_utf8},
                      refused_home_case{"overlong", "slash \xc0\xaf", not_utf8}),
    [](const auto& info) { return std::string(info.param.name); });

// A relative HOME would name other folders once the setup changes folder.
TEST_F(SetupProgram, ARelativeHomeIsRefusedBeforeAnythingIsWritten) {
    fs::create_directories(home_path / "relative");
    before_start = "cd " + quoted(home_path.string());
    environment = {{"HOME", "relative"}};
    EXPECT_EQ(setup(package("0.6.0"), {"/P"}), 1);
    EXPECT_NE(errors().find("HOME is not an absolute path: relative"), std::string::npos)
        << errors();
    EXPECT_EQ(entries_of(home_path / "relative"), std::vector<std::string>{});
}

// Links planted where the entry and the icons used to be written first (names made of the
// setup's process id) lead nowhere: each file is written through a new name of its own.
TEST_F(SetupProgram, LinksAtTheOldTemporaryNamesDoNotRedirectTheWrites) {
    const auto victim = home / "victim";
    write_text(victim, "kept");
    const auto applications = share() / "applications";
    before_start = "mkdir -p " + quoted(applications.string()) + " && ln -s " + quoted(victim) +
                   " " + quoted(applications.string()) + "/.vey.desktop.new-$$";
    for (const char* size : {"32x32", "48x48", "64x64", "128x128", "256x256"}) {
        const auto icons = (share() / "icons/hicolor" / size / "apps").string();
        before_start += " && mkdir -p " + quoted(icons) + " && ln -s " + quoted(victim) + " " +
                        quoted(icons) + "/.vey.png.new-$$";
    }
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0) << errors();
    EXPECT_EQ(read_text(victim), "kept");
    EXPECT_FALSE(fs::is_symlink(applications / "vey.desktop"));
    EXPECT_NE(read_text((applications / "vey.desktop").string()).find("[Desktop Entry]\n"),
              std::string::npos);
    EXPECT_EQ(fs::status(applications / "vey.desktop").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    for (const std::string size : {"32", "48", "64", "128", "256"}) {
        const auto icons = share() / "icons/hicolor" / (size + "x" + size) / "apps";
        EXPECT_FALSE(fs::is_symlink(icons / "vey.png")) << size;
        EXPECT_EQ(read_text((icons / "vey.png").string()),
                  read_text((opt() / "vey/icons" / size / "vey.png").string()))
            << size;
        EXPECT_EQ(entries_of(icons).size(), 2u) << "the icon and the planted link, no new file";
    }
}

// The same for the two links that the setup swaps into place: a link to a folder planted at a
// name made of the process id would take the new link inside that folder and be moved into place
// itself.
TEST_F(SetupProgram, LinksAtTheOldTemporaryLinkNamesDoNotRedirectTheInstall) {
    const auto victim = home / "victim";
    fs::create_directories(victim);
    before_start =
        "mkdir -p " + quoted(opt().string()) + " " + quoted((home_path / ".local/bin").string());
    for (const auto& name : {opt() / "vey", home_path / ".local/bin/vey"}) {
        before_start += " && ln -s " + quoted(victim) + " " + quoted(name.string()) + ".new-$$";
    }
    ASSERT_EQ(setup(package("0.6.0"), {"/P"}), 0) << errors();
    EXPECT_EQ(entries_of(victim), std::vector<std::string>{}) << "nothing made in the victim";
    const auto version = fs::read_symlink(opt() / "vey");
    EXPECT_TRUE(version.string().starts_with("vey-0.6.0.")) << version;
    EXPECT_EQ(fs::read_symlink(home_path / ".local/bin/vey"), opt() / "vey/vey");
}

// Runs of the setup one after another, some of them ended (SIGKILL) on the way, beside folders of
// the user's whose names look like the setup's own. Whatever the stopped runs left is gone once a
// run completes, and the user's folders are not touched.
enum class stopped { no, unpacking, linking };

// What ~/.local/opt holds besides the user's folders at the start: nothing, an installation in a
// plain folder `vey`, or a version folder and its link as setups made them before they marked
// their folders.
enum class installed { nothing, plain_folder, unmarked_version };

struct setup_run {
    const char* version;
    stopped at = stopped::no;
};

struct own_folders_case {
    const char* name;
    installed at_start;
    const char* copy_of_first; // the user copies the first installed version folder to this name
    std::vector<setup_run> runs;
};

class SetupProgramOwnFolders : public SetupProgram,
                               public ::testing::WithParamInterface<own_folders_case> {};

TEST_P(SetupProgramOwnFolders, OnlyWhatTheSetupMadeIsRemoved) {
    const auto& param = GetParam();
    std::vector<std::string> users = {"vey-0.4.0.backup", "vey-2024.photos", "vey-previous-mine"};
    for (const auto& name : users) {
        fs::create_directories(opt() / name);
        write_text((opt() / name / "kept.txt").string(), name);
    }
    if (param.at_start == installed::plain_folder) {
        fs::create_directories(opt() / "vey");
        write_text((opt() / "vey/vey").string(), "old");
    } else if (param.at_start == installed::unmarked_version) {
        fs::create_directories(opt() / "vey-0.5.0.Ab12Cd/icons");
        write_text((opt() / "vey-0.5.0.Ab12Cd/vey").string(), "old");
        fs::create_symlink("vey-0.5.0.Ab12Cd", opt() / "vey");
    }
    for (const auto& step : param.runs) {
        if (step.at == stopped::no) {
            ASSERT_EQ(setup(package(step.version), {"/P"}), 0) << errors();
            if (param.copy_of_first != nullptr && !fs::exists(opt() / param.copy_of_first)) {
                fs::copy(fs::canonical(opt() / "vey"), opt() / param.copy_of_first,
                         fs::copy_options::recursive);
                users.push_back(param.copy_of_first);
            }
            continue;
        }
        // A tool that the setup calls at that point ends the setup, its parent, at once.
        const auto tools = home_path / "stopping";
        fs::create_directories(tools);
        const auto tool = tools / (step.at == stopped::unpacking ? "tar" : "ln");
        write_text(tool.string(), "#!/bin/sh\nkill -KILL $PPID\nexit 1\n");
        fs::permissions(tool, fs::perms::owner_all);
        environment = {{"PATH", tools.string() + ":" + std::getenv("PATH")}};
        const auto before = entries_of(opt());
        EXPECT_NE(setup(package(step.version), {"/P"}), 0);
        environment.clear();
        fs::remove_all(tools);
        ASSERT_GT(entries_of(opt()).size(), before.size()) << "the stopped run left a folder";
    }
    const auto version = fs::read_symlink(opt() / "vey").string();
    EXPECT_TRUE(version.starts_with(std::string("vey-") + param.runs.back().version + "."))
        << version;
    EXPECT_EQ(installed_program(),
              read_text(*s_packages / ("vey-" + std::string(param.runs.back().version))));
    auto expected = users;
    expected.push_back("vey");
    expected.push_back(version);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries_of(opt()), expected);
    for (const auto& name : {"vey-0.4.0.backup", "vey-2024.photos", "vey-previous-mine"}) {
        EXPECT_EQ(read_text((opt() / name / "kept.txt").string()), name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SetupProgramOwnFolders,
    ::testing::Values(
        own_folders_case{"an_install", installed::nothing, nullptr, {{"0.6.0"}}},
        own_folders_case{"an_upgrade", installed::nothing, nullptr, {{"0.6.0"}, {"0.7.0"}}},
        own_folders_case{"an_upgrade_after_the_user_copied_the_version_folder",
                         installed::nothing,
                         "vey-0.6.0.backup",
                         {{"0.6.0"}, {"0.7.0"}}},
        own_folders_case{"an_install_stopped_while_unpacking_then_repeated",
                         installed::nothing,
                         nullptr,
                         {{"0.6.0", stopped::unpacking}, {"0.6.0"}}},
        own_folders_case{"an_upgrade_stopped_while_unpacking_then_repeated",
                         installed::nothing,
                         nullptr,
                         {{"0.6.0"}, {"0.7.0", stopped::unpacking}, {"0.7.0"}}},
        own_folders_case{"a_plain_folder_kept_aside_then_stopped_then_repeated",
                         installed::plain_folder,
                         nullptr,
                         {{"0.6.0", stopped::linking}, {"0.6.0"}}},
        own_folders_case{"a_plain_folder_replaced", installed::plain_folder, nullptr, {{"0.6.0"}}},
        own_folders_case{"an_upgrade_of_a_version_installed_before",
                         installed::unmarked_version,
                         nullptr,
                         {{"0.7.0"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second run while the first unpacks (slowed down here) waits for it instead of taking its
// folder for a leftover.
TEST_F(SetupProgram, TwoRunsAtOnceBothInstall) {
    const auto tools = home.path() / "slow-tar";
    fs::create_directories(tools);
    write_text((tools / "tar").string(), "#!/bin/sh\nsleep 1\nexec /usr/bin/tar \"$@\"\n");
    fs::permissions(tools / "tar", fs::perms::owner_all);
    environment = {{"PATH", tools.string() + ":" + std::getenv("PATH")}};
    int first = -1;
    std::thread slow([&] { first = setup(package("0.6.0"), {"/P"}); });
    // The second run starts once the first is unpacking into its folder.
    const auto unpacking = [&] {
        if (!fs::exists(opt())) {
            return false;
        }
        const auto names = entries_of(opt());
        return std::any_of(names.begin(), names.end(),
                           [](const auto& name) { return name.starts_with("vey-0.6.0."); });
    };
    for (auto waited = 0ms; waited < 10s && !unpacking(); waited += 20ms) {
        std::this_thread::sleep_for(20ms);
    }
    const int second =
        run("cd / && env HOME=" + quoted(home_path.string()) +
            " XDG_DATA_HOME= XDG_STATE_HOME= sh " + quoted(package("0.7.0")) + " /P </dev/null");
    slow.join();
    EXPECT_EQ(first, 0) << errors();
    EXPECT_EQ(second, 0);
    const auto names = entries_of(opt());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(fs::read_symlink(opt() / "vey"), names[1]);
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.7.0"));
}

TEST_F(SetupProgram, TheUpdateWaitsForTheProgramWhoseIdItIsGiven) {
    child_process program({"sleep", "1.5"});
    ASSERT_GT(program.pid(), 0);
    environment = {{"VEY_PROGRAM_PID", std::to_string(program.pid())}};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(setup(package("0.6.0"), {"/P", "/UPDATE"}), 0) << errors();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1400ms) << "the setup waits while the program runs";
    EXPECT_LT(waited, 10s) << "and goes on once it has ended, not on another process";
}

// The 30 s are the clock's, however slow each round is: a clock that runs fast (10 s a look)
// ends the wait for a program that never ends after a few rounds.
TEST_F(SetupProgram, TheUpdateWaitIsBoundedByTheClock) {
    child_process program({"sleep", "600"});
    ASSERT_GT(program.pid(), 0);
    const auto tools = home.path() / "fast-clock";
    fs::create_directories(tools);
    write_text((tools / "date").string(),
               "#!/bin/sh\n[ \"$1\" = +%s ] || exec /usr/bin/date \"$@\"\n"
               "n=$(cat \"$0.n\" 2>/dev/null || echo 1000)\necho $((n + 10)) >\"$0.n\"\necho $n\n");
    fs::permissions(tools / "date", fs::perms::owner_all);
    environment = {{"PATH", tools.string() + ":" + std::getenv("PATH")},
                   {"VEY_PROGRAM_PID", std::to_string(program.pid())}};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(setup(package("0.6.0"), {"/P", "/UPDATE"}), 0) << errors();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
}

// Where the setup that /UPDATE runs sits, and whether it is removed once installed: only the
// private folder that the program's updater made for it in its cache folder; whole when the
// program names it in VEY_SETUP_FOLDER and it holds the setup, else only when it holds nothing
// but the setup.
struct setup_folder_case {
    const char* name;
    const char* folder;     // below the home folder
    const char* other_file; // also in the folder, or null
    fs::perms mode;         // of the folder
    bool through_link;      // the setup is started through a link `folder` to a real folder
    bool removed;
    bool named = false;                     // VEY_SETUP_FOLDER names `folder`
    const char* setup_at = "vey-setup.run"; // in the folder
};

class SetupProgramUpdateFolder : public SetupProgram,
                                 public ::testing::WithParamInterface<setup_folder_case> {};

TEST_P(SetupProgramUpdateFolder, IsRemovedOnlyWhenTheUpdaterMadeItForTheSetup) {
    const auto& param = GetParam();
    const auto folder = home_path / param.folder;
    const auto real = param.through_link ? home_path / ".cache/app.vey.desktop/real" : folder;
    fs::create_directories((real / param.setup_at).parent_path());
    if (param.through_link) {
        fs::create_symlink(real, folder);
    }
    fs::copy_file(package("0.6.0"), real / param.setup_at);
    if (param.other_file != nullptr) {
        write_text((real / param.other_file).string(), "the user's");
    }
    fs::permissions(real, param.mode);
    environment = {{"VEY_PROGRAM_PID", unused_process_id()}};
    if (param.named) {
        environment.emplace_back("VEY_SETUP_FOLDER", folder.string());
    }
    ASSERT_EQ(setup((folder / param.setup_at).string(), {"/P", "/UPDATE"}), 0) << errors();
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    EXPECT_EQ(fs::exists(folder), !param.removed);
    if (!param.removed) {
        EXPECT_TRUE(fs::is_regular_file(folder / param.setup_at));
        if (param.other_file != nullptr) {
            EXPECT_EQ(read_text((folder / param.other_file).string()), "the user's");
        }
    }
}

constexpr auto private_folder = fs::perms::owner_all;
INSTANTIATE_TEST_SUITE_P(
    Folders, SetupProgramUpdateFolder,
    ::testing::Values(
        setup_folder_case{"the_updaters_own", ".cache/app.vey.desktop/vey-setup-Qw3rTy", nullptr,
                          private_folder, false, true},
        setup_folder_case{"holding_another_file", ".cache/app.vey.desktop/vey-setup-Qw3rTy",
                          "notes.txt", private_folder, false, false},
        setup_folder_case{"named_holding_an_unpacked_package",
                          ".cache/app.vey.desktop/vey-setup-Qw3rTy", "unpacked/README",
                          private_folder, false, true, true, "unpacked/bin/vey-setup.run"},
        setup_folder_case{"named_holding_another_file", ".cache/app.vey.desktop/vey-setup-Qw3rTy",
                          "notes.txt", private_folder, false, true, true},
        setup_folder_case{"outside_the_cache_folder", "tmp/vey-setup-Qw3rTy", "notes.txt",
                          private_folder, false, false, true},
        setup_folder_case{"readable_by_others", ".cache/app.vey.desktop/vey-setup-Qw3rTy",
                          "notes.txt",
                          private_folder | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                          false, false, true},
        setup_folder_case{"a_link", ".cache/app.vey.desktop/vey-setup-Qw3rTy", "notes.txt",
                          private_folder, true, false, true},
        setup_folder_case{"of_another_name", ".cache/app.vey.desktop/downloads", "notes.txt",
                          private_folder, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The identifier that names the program's folders is the build's setting: a build of another
// identifier gets a setup that knows that program's cache folder.
TEST_F(SetupProgram, TakesTheIdentifierFromTheBuildSettings) {
    const auto tree = home_path / "source";
    for (const std::string file :
         {"scripts/package.sh", "scripts/setup-program.sh.in", "ui/public/vey.png"}) {
        fs::create_directories((tree / file).parent_path());
        fs::copy_file(source + "/" + file, tree / file);
    }
    auto settings = read_text(source + "/build-settings.env");
    const std::string identifier = std::string("\nIDENTIFIER=") + build_settings::identifier + "\n";
    const auto at = settings.find(identifier);
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, identifier.size(), "\nIDENTIFIER=org.example.other\n");
    write_text(tree / "build-settings.env", settings);
    const auto out = home_path / "out";
    ASSERT_EQ(run("bash " + quoted(tree / "scripts/package.sh") + " " +
                  quoted(*s_packages / "vey-0.6.0") + " 0.6.0 " + quoted(out)),
              0);
    const auto folder = home_path / ".cache/org.example.other/vey-setup-Qw3rTy";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::copy_file(out / "vey-setup-0.6.0-linux-x86_64.run", folder / "vey-setup.run");
    environment = {{"VEY_PROGRAM_PID", unused_process_id()}};
    ASSERT_EQ(setup((folder / "vey-setup.run").string(), {"/P", "/UPDATE"}), 0) << errors();
    EXPECT_EQ(installed_program(), read_text(*s_packages / "vey-0.6.0"));
    EXPECT_FALSE(fs::exists(folder)) << "the update's own copy is removed from that cache folder";
}

// The setup holds the lock on its folder as a descriptor the program handed over; the program it
// starts again must not inherit it, or no later start could clean a folder up.
TEST_F(SetupProgram, TheProgramStartedAgainDoesNotHoldTheSetupsLock) {
    temp_folder made;
    const auto program = made / "vey-0.8.0";
    write_text(program, "#!/bin/sh\nfor fd in 3 4 5 6 7 8; do [ ! -e /proc/$$/fd/$fd ] || "
                        "echo $fd; done > \"$HOME/held.part\"\nmv \"$HOME/held.part\" "
                        "\"$HOME/held\"\n");
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_EQ(run("bash " + quoted(source + "/scripts/package.sh") + " " + quoted(program) +
                  " 0.8.0 " + quoted(made.path().string())),
              0);
    fs::create_directories(home_path / ".cache");
    before_start = "exec 3<" + quoted((home_path / ".cache").string());
    environment = {{"VEY_PROGRAM_PID", unused_process_id()}, {"VEY_SETUP_LOCK_FD", "3"}};
    ASSERT_EQ(setup(made / "vey-setup-0.8.0-linux-x86_64.run", {"/P", "/R", "/UPDATE"}), 0)
        << errors();
    const auto held = home_path / "held";
    for (int i = 0; i < 250 && !fs::exists(held); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(held)) << "the program was not started again";
    EXPECT_EQ(read_text(held.string()), "");
}

// Packing refuses a program built with automation unless the caller says it is meant for tests.
struct packing_case {
    const char* name;
    const char* mark; // in the program file
    bool allow_automation;
    int exit_code;
};

class SetupProgramPacking : public SetupProgram,
                            public ::testing::WithParamInterface<packing_case> {};

TEST_P(SetupProgramPacking, RefusesAnAutomationBuildUnlessAllowed) {
    const auto program = home / "vey";
    write_text(program, std::string("#!/bin/sh\n# ") + GetParam().mark + "\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto out = home / "out";
    EXPECT_EQ(run("bash " + quoted(source + "/scripts/package.sh") +
                  (GetParam().allow_automation ? " --allow-automation " : " ") + quoted(program) +
                  " 0.6.0 " + quoted(out)),
              GetParam().exit_code);
    EXPECT_EQ(fs::exists(fs::path(out) / "vey-setup-0.6.0-linux-x86_64.run"),
              GetParam().exit_code == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, SetupProgramPacking,
    ::testing::Values(packing_case{"release", "vey-build-mark: automation=false", false, 0},
                      packing_case{"automation", "vey-build-mark: automation=true", false, 2},
                      packing_case{"automation_allowed", "vey-build-mark: automation=true", true,
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The program that the build makes carries its mark, so that packing can tell.
TEST(SetupProgramMark, TheBuiltProgramSaysWhetherItAllowsAutomation) {
    const auto program = read_text(VEY_PROGRAM);
    const std::string mark = std::string("vey-build-mark: automation=") +
                             (build_settings::automation_allowed ? "true" : "false");
    EXPECT_NE(program.find(mark), std::string::npos);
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
