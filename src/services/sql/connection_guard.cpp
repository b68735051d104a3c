#include "services/sql/connection_guard.hpp"

#include "services/sql/sqlite_handle.hpp"

#include <array>
#include <utility>

namespace vey::services {

namespace {

// The authorizer sees every action while a statement is prepared, including the statements that
// SQLite prepares for itself while running one (VACUUM attaches its copy that way).
int refuse_outside_reach(void*, int action, const char* first, const char* second, const char*,
                         const char*) {
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION: // second: the function's name
        return second && sqlite3_stricmp(second, "fts3_tokenizer") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: // first: the pragma's name, as written
        return first && sqlite3_stricmp(first, "temp_store_directory") == 0 ? SQLITE_DENY
                                                                            : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

} // namespace

result<void> guard_connection(sqlite3* db) {
    static constexpr std::array<std::pair<int, int>, 4> settings{{
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    }};
    for (const auto& [option, value] : settings) {
        int now = -1;
        const int code = sqlite3_db_config(db, option, value, &now);
        if (code != SQLITE_OK || now != value) {
            return error{database_error_text(code != SQLITE_OK ? code : SQLITE_ERROR, nullptr)};
        }
    }
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (sqlite3_set_authorizer(db, refuse_outside_reach, nullptr) != SQLITE_OK) {
        return error{database_error_text(db)};
    }
    return {};
}

} // namespace vey::services
