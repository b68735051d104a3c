/*
 * Tests prepare_setup, which turns a downloaded package into an executable setup program inside a
 * fresh vey-setup- folder under a cache folder. It also tests check_startable, which decides
 * whether a prepared setup can run here. Scripts and ELF files are taken with their content
 * unchanged. Zip archives are unpacked and must hold a setup, and any entry that would place a
 * file outside the unpack folder gets the whole package refused, with the unpack folder removed.
 * The returned setup owns its folder, which goes away with it. A last test makes thread creation
 * fail.
 */
#include "services/updater/setup_package.hpp"

#include "temp_folder.hpp"
#include "updater_test_support.hpp"

#include <elf.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

namespace {

using namespace vey;
using namespace vey::services;
using namespace vey::testing_support;
namespace fs = std::filesystem;

// A shell script, accepted as a setup on its own.
const std::string script = "#!/bin/sh\necho setup\n";
// The literal is split after \x7f so that the hex escape does not swallow the E. Seven header
// bytes plus 57 zeros make a 64-byte file that begins like an ELF file.
const std::string elf = std::string("\x7f"
                                    "ELF\x02\x01\x01",
                                    7) +
                        std::string(57, '\0');

// make writes the package at the given path; setup_content is what the prepared program must
// contain.
struct package_case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::optional<std::string> setup_content; // nullopt: refused with invalid_package_text
};

class SetupPackage : public ::testing::TestWithParam<package_case> {};

// Every regular file named "escaped" below `root`.
std::vector<fs::path> escaped_below(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // Links are skipped, so only a real file written through some entry counts, not a link
        // that merely bears the name.
        if (item.path().filename() == "escaped" && !item.is_symlink() && item.is_regular_file()) {
            found.push_back(item.path());
        }
    }
    return found;
}

TEST_P(SetupPackage, YieldsAnExecutableSetupOrRefuses) {
    // The cache sits two folders down, so that links climbing out of the unpack folder still
    // land inside the test's folder, where they can be seen.
    temp_folder folder;
    const auto cache = folder.path() / "home" / "cache";
    fs::create_directories(cache);
    const auto package = folder / "package";
    GetParam().make(package);
    // On refusal the error must be invalid_package_text whatever the cause. No file named escaped
    // may exist anywhere under the test folder, and the cache must be left empty.
    auto setup = prepare_setup(package, cache);
    if (!GetParam().setup_content) {
        ASSERT_FALSE(setup.ok()) << setup->program;
        EXPECT_EQ(setup.error_text(), invalid_package_text);
        EXPECT_EQ(escaped_below(folder.path()), std::vector<fs::path>{}) << "nothing lands outside";
        EXPECT_TRUE(fs::is_empty(cache)) << "the unpack folder is removed";
        return;
    }
    ASSERT_TRUE(setup.ok()) << setup.error_text();
    const auto& program = setup->program;
    EXPECT_EQ(read_text(program.string()), *GetParam().setup_content);
    struct stat info {};
    // lstat rather than stat, so a program that is itself a link fails the S_ISREG check.
    ASSERT_EQ(::lstat(program.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Owner read, write and execute only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const auto& own = setup->folder.path();
    EXPECT_EQ(own.parent_path(), cache);
    EXPECT_TRUE(own.filename().string().starts_with("vey-setup-")) << own;
    // The trailing slash stops a sibling folder whose name merely starts with own's name from
    // passing.
    EXPECT_TRUE(program.string().starts_with(own.string() + "/")) << program;
    struct stat folder_info {};
    ASSERT_EQ(::stat(own.c_str(), &folder_info), 0);
    EXPECT_EQ(folder_info.st_mode & 0777, 0700u) << "the setup's folder is the user's alone";
    EXPECT_EQ(escaped_below(folder.path()), std::vector<fs::path>{});
    // The path is copied first, because own refers into the setup that the next line destroys.
    const auto kept = own;
    // Assigning an error destroys the held setup, and with it the folder.
    setup = error{"let go"};
    EXPECT_FALSE(fs::exists(kept)) << "the folder goes with its owner";
}

// In each zip entry the second field is the content and the third a link target, empty for plain
// files. Cases cover entries and links that lead out, chains of links that each climb one level, a
// link used as a folder in a later path, and a link later overwritten by a file. Any other kind of
// file is refused.
INSTANTIATE_TEST_SUITE_P(
    Updater, SetupPackage,
    ::testing::Values(
        package_case{"script", [](const std::string& p) { write_text(p, script); }, script},
        package_case{"elf", [](const std::string& p) { write_text(p, elf); }, elf},
        package_case{"zip_with_setup_inside",
                     [](const std::string& p) {
                         write_zip(p, {{"README", "read me", ""},
                                       {"bin/helper", elf, ""},
                                       {"vey-setup-0.6.0-linux-x86_64.run", script, ""}});
                     },
                     script},
        package_case{"zip_entry_leaving_with_dot_dot",
                     [](const std::string& p) {
                         write_zip(p, {{"../escaped", script, ""}, {"setup.run", script, ""}});
                     },
                     std::nullopt},
        package_case{"zip_entry_absolute",
                     [](const std::string& p) {
                         // An absolute entry path pointing into the test folder, beside the
                         // package.
                         write_zip(p, {{fs::path(p).parent_path() / "escaped", script, ""}});
                     },
                     std::nullopt},
        package_case{"zip_link_leaving",
                     [](const std::string& p) {
                         // From the unpack folder, two levels up is home, the cache's parent, so a
                         // file written through this link would land where escaped_below finds it.
                         write_zip(p, {{"setup.run", "", "../../escaped"}});
                     },
                     std::nullopt},
        package_case{"zip_links_chained_two_deep",
                     [](const std::string& p) {
                         // a/l points back to the unpack folder and a/l/m to its parent, the
                         // cache, so a/l/m/escaped would land in the cache even though no single
                         // link climbs more than one level.
                         write_zip(p, {{"a/l", "", ".."},
                                       {"a/l/m", "", ".."},
                                       {"a/l/m/escaped", script, ""},
                                       {"setup.run", script, ""}});
                     },
                     std::nullopt},
        package_case{"zip_links_chained_three_deep",
                     [](const std::string& p) {
                         // The third link climbs once more, so a/l/m/n resolves to home and the
                         // file would land there.
                         write_zip(p, {{"a/l", "", ".."},
                                       {"a/l/m", "", ".."},
                                       {"a/l/m/n", "", ".."},
                                       {"a/l/m/n/escaped", script, ""},
                                       {"setup.run", script, ""}});
                     },
                     std::nullopt},
        package_case{"zip_link_to_a_folder_then_a_file_under_it",
                     [](const std::string& p) {
                         // d points to sub, which stays inside the unpack folder, yet the package
                         // is still refused once an entry is written through d.
                         write_zip(p, {{"sub/keep", "kept", ""},
                                       {"d", "", "sub"},
                                       {"d/escaped", script, ""},
                                       {"setup.run", script, ""}});
                     },
                     std::nullopt},
        package_case{"zip_link_out_then_a_file_under_it",
                     [](const std::string& p) {
                         // d resolves to home, two levels above the unpack folder, so d/escaped
                         // would be written there.
                         write_zip(p, {{"d", "", "../.."},
                                       {"d/escaped", script, ""},
                                       {"setup.run", script, ""}});
                     },
                     std::nullopt},
        // The file takes the link's place; nothing is written where the link pointed.
        package_case{"zip_link_then_a_file_of_the_same_name",
                     [](const std::string& p) {
                         // The link aims inside at sub/escaped. After the later file replaces it,
                         // setup.run must hold the script and no sub/escaped may appear.
                         write_zip(p, {{"sub/keep", "kept", ""},
                                       {"setup.run", "", "sub/escaped"},
                                       {"setup.run", script, ""}});
                     },
                     script},
        package_case{
            "zip_link_out_then_a_file_of_the_same_name",
            [](const std::string& p) {
                // The same with a link aimed outside the folder: the later file replaces the link
                // instead of following it.
                write_zip(p, {{"setup.run", "", "../../escaped"}, {"setup.run", script, ""}});
            },
            script},

        package_case{"zip_without_setup",
                     [](const std::string& p) {
                         // An archive with no setup entry is refused.
                         write_zip(p, {{"README", "read me", ""}});
                     },
                     std::nullopt},
        package_case{"windows_executable",
                     [](const std::string& p) { write_text(p, "MZ\x90\x00 windows"); },
                     std::nullopt},
        package_case{"msi_package",
                     [](const std::string& p) {
                         // Like the MZ file above and the empty file below, this content is
                         // refused with the same text.
                         write_text(p, std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + "msi");
                     },
                     std::nullopt},
        package_case{"empty_file", [](const std::string& p) { write_text(p, ""); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// --- whether a prepared setup can be started here ---------------------------------------------

struct startable_case {
    const char* name;
    // Content is produced when the test runs, so reading /bin/true happens then.
    std::function<std::string()> content;
    const char* refusal; // what follows "cannot start <setup>: ", or null when it starts
};

class StartableSetup : public ::testing::TestWithParam<startable_case> {};

TEST_P(StartableSetup, AdmitsOnlyWhatThisSystemCanLoad) {
    temp_folder folder;
    // A string path, used both to write the file and to build the expected message.
    const auto setup = folder / "vey-setup.run";
    write_text(setup, GetParam().content());
    // Made executable, as a prepared setup would be, so the cases differ only in content.
    ASSERT_EQ(::chmod(setup.c_str(), 0700), 0);
    const auto checked = check_startable(setup);
    if (GetParam().refusal == nullptr) {
        EXPECT_TRUE(checked.ok()) << checked.error_text();
    } else {
        ASSERT_FALSE(checked.ok());
        // Every refusal is prefixed with "cannot start" and the setup's path.
        EXPECT_EQ(checked.error_text(), "cannot start " + setup + ": " + GetParam().refusal);
    }
}

// A script is judged by its first line: the path after #!, with spaces allowed before it and
// arguments ignored after it, must name an existing file, not a folder. An ELF file must match
// this machine's processor and class, be an executable rather than an object file, and name a
// program interpreter that exists. /bin/true stands in as a program built for this machine.
INSTANTIATE_TEST_SUITE_P(
    Updater, StartableSetup,
    ::testing::Values(
        startable_case{"script_of_a_shell_that_exists",
                       [] { return std::string("#! /bin/sh -eu\necho setup\n"); }, nullptr},
        startable_case{"script_of_a_missing_interpreter",
                       [] { return std::string("#!/nonexistent/sh\necho setup\n"); },
                       "its interpreter /nonexistent/sh cannot be run: No such file or directory"},
        startable_case{"script_naming_a_folder", [] { return std::string("#!/tmp -x\n"); },
                       "its interpreter /tmp cannot be run: it is not a file"},
        startable_case{"script_naming_nothing", [] { return std::string("#!  \necho setup\n"); },
                       "its first line names no interpreter"},
        startable_case{"this_machines_program", [] { return read_text("/bin/true"); }, nullptr},
        startable_case{"program_of_another_processor",
                       [] { return elf_program(other_machine, "/lib/ld-linux-aarch64.so.1"); },
                       "it is built for another processor"},
        startable_case{"program_of_another_class",
                       [] { return elf_program(own_machine, "", ET_EXEC, ELFCLASS32); },
                       "it is built for another processor"},
        startable_case{"program_whose_interpreter_is_missing",
                       [] { return elf_program(own_machine, "/nonexistent/ld.so"); },
                       "its program interpreter /nonexistent/ld.so cannot be run: No such file or "
                       "directory"},
        startable_case{"object_file", [] { return elf_program(own_machine, "", ET_REL); },
                       "it is not a program"}),
    [](const auto& info) { return std::string(info.param.name); });

// The system refuses the unpacking thread (here: a default stack larger than any address
// space).
TEST(SetupPackageThread, AnUnpackingThatCannotStartIsAnError) {
    temp_folder folder;
    const auto cache = folder.path() / "cache";
    fs::create_directories(cache);
    write_zip(folder / "package", {{"setup.run", script, ""}});
    pthread_attr_t usual{}, huge{};
    // The usual defaults are saved here and restored right after prepare_setup, before any ASSERT
    // can return early and leave later tests with the huge default.
    ASSERT_EQ(::pthread_getattr_default_np(&usual), 0);
    ASSERT_EQ(::pthread_attr_init(&huge), 0);
    // 1 << 50 is 1,125,899,906,842,624 bytes, set as the default stack for threads created without
    // explicit attributes.
    ASSERT_EQ(::pthread_attr_setstacksize(&huge, std::size_t(1) << 50), 0);
    ASSERT_EQ(::pthread_setattr_default_np(&huge), 0);
    const auto setup = prepare_setup(folder / "package", cache);
    ::pthread_setattr_default_np(&usual);
    ::pthread_attr_destroy(&huge);
    ::pthread_attr_destroy(&usual);
    ASSERT_FALSE(setup.ok());
    // The error names the unpack folder it tried to use, a vey-setup- child of the cache, and that
    // folder must be gone again, leaving the cache empty.
    EXPECT_TRUE(
        setup.error_text().starts_with("cannot unpack into " + cache.string() + "/vey-setup-"))
        << setup.error_text();
    EXPECT_TRUE(fs::is_empty(cache));
}

} // namespace
