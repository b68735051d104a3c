#pragma once

// RAII for SQLite's C handles, and the text by which SQLite's errors reach the page.

#include <sqlite3.h>

#include <memory>
#include <string>

namespace vey::services {

template <class T, int (*Free)(T*)> struct sqlite_deleter {
    void operator()(T* pointer) const {
        if (pointer) {
            Free(pointer);
        }
    }
};

template <class T, int (*Free)(T*)>
using sqlite_handle = std::unique_ptr<T, sqlite_deleter<T, Free>>;

// sqlite3_close_v2 defers the close until the last statement is finalised, so the order in which
// a connection and its cached statements are dropped does not matter.
using db_handle = sqlite_handle<sqlite3, sqlite3_close_v2>;
using statement_handle = sqlite_handle<sqlite3_stmt, sqlite3_finalize>;

// "error returned from database: (code: N) message", N being the extended result code.
std::string database_error_text(int code, const char* message);
// The same for the connection's most recent error.
std::string database_error_text(sqlite3* db);

} // namespace vey::services
