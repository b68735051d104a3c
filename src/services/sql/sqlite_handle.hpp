#pragma once

// RAII for SQLite's C handles, and the text by which SQLite's errors reach the page.

#include "base/handle.hpp"

#include <sqlite3.h>

#include <string>

namespace vey::services {

// sqlite3_close_v2 defers the close until the last statement is finalised, so the order in which
// a connection and its cached statements are dropped does not matter.
using db_handle = handle<sqlite3, sqlite3_close_v2>;
using statement_handle = handle<sqlite3_stmt, sqlite3_finalize>;

// "error returned from database: (code: N) message", N being the extended result code.
std::string database_error_text(int code, const char* message);
// The same for the connection's most recent error.
std::string database_error_text(sqlite3* db);

} // namespace vey::services
