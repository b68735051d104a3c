#pragma once

// The schema migrations that start-up registers with the SQL service, by database URL. The
// library database has one: version 1, "create_library", which creates the tables `folders`,
// `items` and `item_tags`.
//
// A migration's text is kept byte for byte: the bookkeeping table stores the SHA-384 digest of
// exactly these bytes, so changing any of them (even white space) makes every library database
// that already ran it refuse to load.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vey::services {

enum class migration_kind { up, down };

struct schema_migration {
    std::int64_t version = 0;
    std::string description;
    std::string sql;
    migration_kind kind = migration_kind::up;
};

// Database URL -> the migrations registered for it, in the order they apply.
using migration_list = std::map<std::string, std::vector<schema_migration>>;

inline constexpr const char* library_db_url = "sqlite:vey.db";

// The text of the library's migration 1: the bytes of create_library.sql (852 bytes, ending in
// eight spaces, no final line feed).
extern const std::string_view create_library_sql;

// {"sqlite:vey.db": [migration 1]}
migration_list library_migrations();

} // namespace vey::services
