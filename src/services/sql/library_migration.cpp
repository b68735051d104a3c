#include "services/sql/library_migration.hpp"

namespace vey::services {

// One literal per line so that every space is visible. The eight spaces of the last piece, with no
// line feed after them, belong to the text and count in its digest like every other byte.
constexpr char create_library_text[] =
    "\n"
    "            CREATE TABLE folders (\n"
    "              id         TEXT PRIMARY KEY,\n"
    "              name       TEXT NOT NULL,\n"
    "              created_at INTEGER NOT NULL\n"
    "            );\n"
    "            CREATE TABLE items (\n"
    "              id         TEXT PRIMARY KEY,\n"
    "              name       TEXT NOT NULL,\n"
    "              folder_id  TEXT REFERENCES folders(id) ON DELETE SET NULL,\n"
    "              kind       TEXT NOT NULL,\n"
    "              payload    TEXT NOT NULL,\n"
    "              style      TEXT NOT NULL,\n"
    "              archived   INTEGER NOT NULL DEFAULT 0,\n"
    "              created_at INTEGER NOT NULL,\n"
    "              updated_at INTEGER NOT NULL\n"
    "            );\n"
    "            CREATE TABLE item_tags (\n"
    "              item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE,\n"
    "              tag     TEXT NOT NULL,\n"
    "              PRIMARY KEY (item_id, tag)\n"
    "            );\n"
    "        ";

const std::string_view create_library_sql(create_library_text, sizeof create_library_text - 1);

migration_list library_migrations() {
    return {{library_db_url,
             {{1, "create_library", std::string(create_library_sql), migration_kind::up}}}};
}

} // namespace vey::services
