#pragma once

// Where a database URL points and how a missing file comes to be.
//
// A URL is "sqlite:" followed by a file name taken relative to the program's data folder
// (host_settings.hpp). Names that would leave that folder (absolute, or with a ".." step) are
// refused like any other malformed URL.

#include "base/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace vey::services {

inline constexpr const char* invalid_url_text = "invalid connection url: ";

// The file name after "sqlite:", or "invalid connection url: <url>".
result<std::filesystem::path> database_name(std::string_view url);

// Creates the folder with any missing parents, each private to the user (base/folders.hpp).
result<void> make_folder(const std::filesystem::path& folder);

// A missing file is created as an empty database in WAL mode; an existing file is left exactly
// as it is, whatever its journal mode.
result<void> create_database_file(const std::filesystem::path& file);

} // namespace vey::services
