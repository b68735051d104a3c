/*
 * Wraps one SQLite connection. open configures and checks a new handle. select and execute both
 * drive the private run template, which takes the prepared statements of a query text from the
 * cache, binds the same values to each one, steps it to the end, and calls back for every row and
 * after each statement. statement_reset returns each statement to its reset, unbound state when
 * its run ends, on success or on error, so the cached statement works on the next call. run_batch
 * goes around the cache through sqlite3_exec.
 */
#include "services/sql/sqlite_connection.hpp"

#include "services/sql/connection_guard.hpp"
#include "services/sql/value_binding.hpp"

namespace vey::services {

// With no message, SQLite's generic text for the code is used.
std::string database_error_text(int code, const char* message) {
    return "error returned from database: (code: " + std::to_string(code) + ") " +
           (message ? message : sqlite3_errstr(code));
}

// Uses the extended code, matching the extended result codes open turns on.
std::string database_error_text(sqlite3* db) {
    return database_error_text(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

namespace {

// Leaves a statement ready for its next use, and releases its read lock, however the run ends.
struct statement_reset {
    sqlite3_stmt* statement;
    ~statement_reset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// Runs every statement of the text with no row callback and reports the connection's error.
result<void> exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return error{database_error_text(db)};
    }
    return {};
}

} // namespace

// Without SQLITE_OPEN_CREATE a missing file fails here; NOMUTEX fits a connection that only its
// own worker thread uses. On a failed open SQLite may still return a handle, which db_handle
// closes and which supplies the error text. The guard is installed before any other SQL runs on
// the connection, and foreign keys must be switched on for each connection.
result<std::unique_ptr<sqlite_connection>>
sqlite_connection::open(const std::string& file, const connection_settings& settings) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(
        file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    db_handle db(raw);
    if (code != SQLITE_OK) {
        return error{db ? database_error_text(db.get()) : database_error_text(code, nullptr)};
    }
    sqlite3_extended_result_codes(db.get(), 1);
    if (auto guarded = guard_connection(db.get()); !guarded) {
        return std::move(guarded).take_error();
    }
    sqlite3_busy_timeout(db.get(), static_cast<int>(settings.busy_timeout.count()));
    if (auto on = exec(db.get(), "PRAGMA foreign_keys = ON"); !on) {
        return std::move(on).take_error();
    }
    // Reading the schema is what tells a file that is not a database.
    if (auto schema = exec(db.get(), "SELECT 1 FROM sqlite_master LIMIT 0"); !schema) {
        return std::move(schema).take_error();
    }
    // The ping is prepared once as persistent and kept for alive(). If this prepare fails,
    // db_handle closes the connection on return.
    sqlite3_stmt* ping = nullptr;
    if (sqlite3_prepare_v3(db.get(), "SELECT 1", -1, SQLITE_PREPARE_PERSISTENT, &ping, nullptr) !=
        SQLITE_OK) {
        return error{database_error_text(db.get())};
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<sqlite_connection> connection(new sqlite_connection(std::move(db), settings));
    connection->m_ping.reset(ping);
    return connection;
}

template <class OnRow, class OnDone>
result<void> sqlite_connection::run(const std::string& query, const nlohmann::json& values,
                                    OnRow on_row, OnDone on_done) {
    // A query text may hold several statements, and each of them gets the same values bound.
    auto statements = m_cache.get(m_db.get(), query);
    if (!statements) {
        return std::move(statements).take_error();
    }
    for (const auto& statement : statements.value().list()) {
        // The reset is declared before binding, so a bind failure or a step error still resets the
        // statement. A failure ends the whole run; earlier statements keep their effects, since no
        // transaction is opened.
        const statement_reset reset{statement.get()};
        if (auto bound = bind_values(statement.get(), values); !bound) {
            return bound;
        }
        for (;;) {
            const int code = sqlite3_step(statement.get());
            if (code == SQLITE_DONE) {
                break;
            }
            if (code != SQLITE_ROW) {
                return error{database_error_text(m_db.get())};
            }
            on_row(statement.get());
        }
        on_done();
    }
    return {};
}

result<nlohmann::json> sqlite_connection::select(const std::string& query,
                                                 const nlohmann::json& values) {
    auto rows = nlohmann::json::array();
    // Column names are read once per statement, on its first row, and clearing named after each
    // statement makes the next statement read its own names.
    std::vector<std::string> names; // of the statement running now
    sqlite3_stmt* named = nullptr;
    auto done = run(
        query, values,
        [&](sqlite3_stmt* statement) {
            if (statement != named) {
                names = column_names(statement);
                named = statement;
            }
            rows.push_back(row_object(statement, names));
        },
        [&named] { named = nullptr; });
    if (!done) {
        return std::move(done).take_error();
    }
    return rows;
}

result<execute_outcome> sqlite_connection::execute(const std::string& query,
                                                   const nlohmann::json& values) {
    // sqlite3_changes() keeps the count of the last writing statement, so a statement that
    // writes nothing (a SELECT, a CREATE) is told apart by the running total.
    execute_outcome outcome;
    // For example, an INSERT of 2 rows raises the total by 2 and adds sqlite3_changes64 = 2. A
    // following SELECT leaves the total unchanged, so its stale count of 2 is not added again, and
    // rows_affected stays 2.
    auto total = sqlite3_total_changes64(m_db.get());
    auto done = run(
        query, values, [](sqlite3_stmt*) {},
        [&] {
            const auto now = sqlite3_total_changes64(m_db.get());
            if (now != total) {
                outcome.rows_affected += sqlite3_changes64(m_db.get());
                total = now;
            }
        });
    if (!done) {
        return std::move(done).take_error();
    }
    // SQLite keeps this per connection, so a call that inserts nothing answers the row id of an
    // earlier insert on the same connection.
    outcome.last_insert_id = sqlite3_last_insert_rowid(m_db.get());
    return outcome;
}

// Bypasses the statement cache and binds nothing; the migrator sends BEGIN, COMMIT and migration
// texts through it.
result<void> sqlite_connection::run_batch(const std::string& sql) {
    return exec(m_db.get(), sql.c_str());
}

// The reset runs after the step, so the ping can be stepped again on the next check.
bool sqlite_connection::alive() {
    const statement_reset reset{m_ping.get()};
    return sqlite3_step(m_ping.get()) == SQLITE_ROW;
}

} // namespace vey::services
