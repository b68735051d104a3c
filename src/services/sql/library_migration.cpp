#include "services/sql/library_migration.hpp"

#include "services/sql/migration_texts.hpp"

namespace vey::services {

// The text is the file create_library.sql, embedded byte for byte at build time, so that the
// interface's tests build their SQLite database from the very same bytes. Its eight trailing
// spaces, with no line feed after them, belong to the text and count in its digest like every
// other byte.
const std::string_view create_library_sql = migration_texts::create_library_sql;

migration_list library_migrations() {
    return {{library_db_url,
             {{1, "create_library", std::string(create_library_sql), migration_kind::up}}}};
}

} // namespace vey::services
