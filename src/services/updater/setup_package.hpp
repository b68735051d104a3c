#pragma once

// Turning a verified package into a setup program that can be started. The package kind is told
// by its first bytes:
//  - a ZIP archive is unpacked into a new temporary folder and the setup program in it is used
//    (a file whose name ends in ".run" first, else the first file that is a setup program);
//    entries with absolute paths or "..", links that leave the folder, hard links and special
//    files are refused and nothing of the archive is used;
//  - a setup program (a script starting with "#!", or an ELF executable) is copied into a new
//    temporary folder, readable and executable by the user only;
//  - anything else, Windows executables and MSI packages included, fails with
//    invalid_package_text.
// Runs on a worker thread; it blocks on the file system.

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace vey::services {

inline constexpr const char* invalid_package_text = "invalid updater binary format";

enum class package_kind { zip, setup, unknown };

package_kind package_kind_of(std::span<const std::uint8_t> first_bytes);

// The setup program's path; its folder is new and holds nothing else of anyone's.
result<std::filesystem::path> prepare_setup(const std::filesystem::path& package);

// A new folder below the system's temporary folder, mode 0700.
result<std::filesystem::path> make_private_folder(const char* prefix);

} // namespace vey::services
