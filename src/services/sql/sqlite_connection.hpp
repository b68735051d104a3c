#pragma once

// One SQLite connection to the library file with the settings every pooled connection gets:
// foreign keys enforced, a busy time-out (a statement that finds the file locked by another
// connection or process retries that long before failing with SQLite's busy error), a cache of
// prepared statements bounded by count and by bytes, and the limits of connection_guard.hpp
// (which keep the page's SQL on this one file). Everything else stays at the defaults SQLite was
// built with.
//
// Not thread-safe: a connection is used by its worker thread only (connection_worker.hpp).
// Errors are database_error_text() texts, or the placeholder texts of value_binding.hpp.

#include "base/result.hpp"
#include "services/sql/sqlite_handle.hpp"
#include "services/sql/statement_cache.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vey::services {

struct connection_settings {
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t statement_cache_capacity = 100;
    // Bytes of SQL text the cache may hold. The library's statements are a few hundred bytes
    // each, so a hundred of them fit many times over; a larger text is parsed for each run.
    std::size_t statement_cache_bytes = 256 * 1024;
};

struct execute_outcome {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class sqlite_connection {
public:
    // Opens an existing file for reading and writing (never creates one) and reads its schema,
    // so that a file that is not a database fails here.
    static result<std::unique_ptr<sqlite_connection>> open(const std::string& file,
                                                           const connection_settings& settings);

    // Every result row of the statement(s), as objects keyed by column name.
    result<nlohmann::json> select(const std::string& query, const nlohmann::json& values);
    // The rows the statement(s) changed and the last row id inserted on this connection.
    result<execute_outcome> execute(const std::string& query, const nlohmann::json& values);
    // Runs a text of several statements with nothing bound.
    result<void> run_batch(const std::string& sql);
    // Whether the connection still answers a trivial statement.
    bool alive();

    sqlite3* raw() const { return m_db.get(); }
    const statement_cache& cache() const { return m_cache; }

private:
    sqlite_connection(db_handle db, const connection_settings& settings)
        : m_db(std::move(db)),
          m_cache(settings.statement_cache_capacity, settings.statement_cache_bytes) {}

    // Runs each statement of the text in turn: on_row for every row, on_done after each.
    template <class OnRow, class OnDone>
    result<void> run(const std::string& query, const nlohmann::json& values, OnRow on_row,
                     OnDone on_done);

    db_handle m_db;
    statement_cache m_cache;
    statement_handle m_ping;
};

} // namespace vey::services
