/*
 * Turns a "sqlite:" URL into a relative file name, makes the data folder and creates a missing
 * database file. A new file gets the connection guard and WAL mode before its handle closes; if
 * that fails, the file is removed again.
 */
#include "services/sql/database_location.hpp"

#include "base/folders.hpp"
#include "base/os_error.hpp"
#include "services/sql/connection_guard.hpp"
#include "services/sql/sqlite_handle.hpp"

namespace vey::services {

namespace {

// Example: "/x.db", "C:x.db" and "a/../b.db" all leave; "a/b.db" stays.
bool leaves_folder(const std::filesystem::path& name) {
    if (name.is_absolute() || name.has_root_name() || name.has_root_directory()) {
        return true;
    }
    for (const auto& step : name) {
        if (step == "..") {
            return true;
        }
    }
    return false;
}

} // namespace

result<std::filesystem::path> database_name(std::string_view url) {
    const auto colon = url.find(':');
    const auto refuse = [url] { return error{invalid_url_text + std::string(url)}; };
    if (colon == std::string_view::npos || url.substr(0, colon) != "sqlite") {
        return refuse();
    }
    const auto name = url.substr(colon + 1);
    // A NUL would cut the name short once it reaches SQLite as a C string.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return refuse();
    }
    std::filesystem::path path(name);
    // A name such as "data/" has no file name and is refused.
    if (leaves_folder(path) || !path.has_filename()) {
        return refuse();
    }
    return path;
}

result<void> make_folder(const std::filesystem::path& folder) {
    if (const auto failed = make_folders(folder.string())) {
        return error{"failed to create the data folder " + folder.string() + ": " +
                     os_error_reason(failed.code)};
    }
    return {};
}

result<void> create_database_file(const std::filesystem::path& file) {
    std::error_code failure;
    // symlink_status does not follow links, so a link counts as existing, even one pointing
    // nowhere, and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, failure))) {
        return {};
    }
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &raw,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                         SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                     nullptr);
    db_handle db(raw);
    if (code != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and that handle carries the
        // detailed message.
        return error{db ? database_error_text(db.get()) : database_error_text(code, nullptr)};
    }
    auto ready = guard_connection(db.get());
    if (!ready || sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) !=
                      SQLITE_OK) {
        auto text = ready ? database_error_text(db.get()) : ready.error_text();
        db.reset();
        // A half-made file would be taken as existing next time and never get its WAL mode.
        std::filesystem::remove(file, failure);
        return error{std::move(text)};
    }
    return {};
}

} // namespace vey::services
