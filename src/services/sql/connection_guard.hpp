#pragma once

// What every connection to a library file is kept from doing, whatever SQL the page sends.
//
// The page's statements run as written, so a statement could otherwise reach beyond the one
// database file: register or call through a native pointer with fts3_tokenizer(), read or change
// another file with ATTACH, write a copy anywhere with VACUUM INTO, steer temporary files into
// another folder, or rewrite the schema so that the file is corrupt. guard_connection() closes
// each of these on one connection:
// - fts3_tokenizer() is refused outright, with bound arguments as well (SQLite trusts bound
//   values, but here they come from the page), and its two-argument form is switched off;
// - ATTACH and DETACH are refused and no database may be attached, which refuses every VACUUM
//   too, since SQLite's VACUUM works through an attached copy;
// - PRAGMA temp_store_directory is refused (it would also change a process-wide setting);
// - defensive mode is on (no writable schema, no journal_mode=OFF) and the schema is not trusted
//   (functions and virtual tables with side effects do not run from views and triggers);
// - extensions stay unloadable.
// A refused statement fails to prepare (or, for VACUUM, to run) with SQLite's own error, which
// reaches the page as "error returned from database: (code: 23) not authorized"; for
// fts3_tokenizer() "(code: 1) not authorized to use function: fts3_tokenizer", for VACUUM
// "(code: 23) authorization denied". Statements on the connection's own file, temporary tables
// and the migrations' CREATE statements are unaffected.
//
// Call once, right after the connection opens and before its first statement, on the thread that
// uses the connection. Fails with database_error_text() when SQLite refuses a setting.

#include "base/result.hpp"

#include <sqlite3.h>

namespace vey::services {

result<void> guard_connection(sqlite3* db);

} // namespace vey::services
