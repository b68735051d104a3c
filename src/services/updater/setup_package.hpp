#pragma once

// Turning a verified package into a setup program that can be started. The package kind is told
// by its first bytes:
//  - a ZIP archive is unpacked by libarchive's disk writer into a new private folder and the
//    setup program in it is used (a file whose name ends in ".run" first, else the first file
//    that is a setup program; never a link). Entries with absolute paths or "..", entries that
//    would be written through a link made by an earlier entry, hard links and special files are
//    refused with invalid_package_text, and the folder is removed. Links are made as they stand;
//    nothing is written or looked for through them. Files keep only their owner's execute bit;
//    owners, times and other permissions are not restored. The unpacking runs on a thread of its
//    own whose working folder is the new folder; when the system refuses that thread a working
//    folder of its own, or no thread can be made, it fails with "cannot unpack into <folder>:
//    <why>".
//  - a setup program (a script starting with "#!", or an ELF executable) is copied into a new
//    private folder as "vey-setup.run", readable and executable by the user only;
//  - anything else, Windows executables and MSI packages included, fails with
//    invalid_package_text.
// The private folder is made below `cache` (download_folder.hpp) and is held locked until the
// prepared setup goes or is handed over. The copy and the unpacking look at `stop` between
// pieces of at most a quarter of a MiB (and between the entries of an archive): once it is
// requested they end with setup_stopped_text and the folder is removed. Runs on a worker thread;
// it blocks on the file system.

#include "base/result.hpp"
#include "services/updater/download_folder.hpp"

#include <filesystem>
#include <stop_token>

namespace vey::services {

inline constexpr const char* invalid_package_text = "invalid updater binary format";
inline constexpr const char* setup_stopped_text = "the update was stopped: the program is ending";

struct prepared_setup {
    private_folder folder;         // new, locked, and holds nothing else of anyone's
    std::filesystem::path program; // the setup program, inside the folder
};

// The folder is removed again on failure.
result<prepared_setup> prepare_setup(const std::filesystem::path& package,
                                     const std::filesystem::path& cache, std::stop_token stop = {});

// Whether the setup program can be started where it lies: executable for the user, on a file
// system that allows programs to run, and loadable here: a script's first line ("#!") names an
// interpreter that is an executable file; an ELF executable is of the running program's class,
// byte order and machine, and its program interpreter, if it names one, is an executable file.
// Fails with "cannot start <setup>: <why>".
result<void> check_startable(const std::filesystem::path& setup);

} // namespace vey::services
