/*
 * Brings the database of one connection up to its registered migrations. apply_migrations creates
 * the bookkeeping table if absent and reads it through read_records, which refuses any row with
 * success false. It then refuses a recorded version that is no longer registered, before anything
 * is applied. Next it walks the registered list, checking the checksum of each recorded up
 * migration and handing each unrecorded one to apply. apply runs the migration's SQL and its
 * bookkeeping row (written by record) in one transaction, and after the commit record_time
 * replaces the -1 placeholder with the measured time.
 */
#include "services/sql/migrator.hpp"

#include "services/sql/sha384.hpp"

#include <algorithm>
#include <chrono>
#include <map>

namespace vey::services {

namespace {

// IF NOT EXISTS lets this run on every load; installed_on takes its default because the INSERT in
// record leaves it out.
constexpr const char* create_bookkeeping_sql = R"(CREATE TABLE IF NOT EXISTS _schema_migrations (
    version BIGINT PRIMARY KEY,
    description TEXT NOT NULL,
    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success BOOLEAN NOT NULL,
    checksum BLOB NOT NULL,
    execution_time BIGINT NOT NULL
))";

// Every bookkeeping failure carries the connection's latest SQLite error behind the same prefix.
error bookkeeping_failure(sqlite3* db) {
    return error{"while executing migrations: " + database_error_text(db)};
}

// A statement of the bookkeeping, its integer and blob parameters bound in order.
class bookkeeping_statement {
public:
    // A failed prepare is not returned here: it is kept in m_prepared, and step() then answers
    // SQLITE_ERROR, so callers find the failure where they check the step. raw may stay null,
    // which the handle then holds.
    bookkeeping_statement(sqlite3* db, const char* sql) {
        sqlite3_stmt* raw = nullptr;
        m_prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK;
        m_statement.reset(raw);
    }
    sqlite3_stmt* get() const { return m_statement.get(); }
    bool ok() const { return m_prepared; }
    // SQLITE_ROW, SQLITE_DONE or the error code.
    int step() { return m_prepared ? sqlite3_step(m_statement.get()) : SQLITE_ERROR; }

private:
    statement_handle m_statement;
    bool m_prepared = false;
};

using recorded_checksums = std::map<std::int64_t, std::string>; // ascending by version

// The success check runs before the checksums are read, so a partial row refuses the database even
// when its version is still registered; of several such rows, the lowest version is reported. The
// INSERT in record writes only TRUE, so such a row comes from outside this code.
result<recorded_checksums> read_records(sqlite3* db) {
    bookkeeping_statement partial(
        db,
        "SELECT version FROM _schema_migrations WHERE success = false ORDER BY version LIMIT 1");
    int code = partial.step();
    if (code == SQLITE_ROW) {
        return error{partially_applied_text(sqlite3_column_int64(partial.get(), 0))};
    }
    if (code != SQLITE_DONE) {
        return bookkeeping_failure(db);
    }
    bookkeeping_statement rows(db,
                               "SELECT version, checksum FROM _schema_migrations ORDER BY version");
    recorded_checksums out;
    // The loop ends on SQLITE_DONE or on an error; the code left behind tells them apart below.
    while ((code = rows.step()) == SQLITE_ROW) {
        // The blob is read before its size, as SQLite's API expects. A null pointer, as for an
        // empty blob, becomes an empty string of size 0.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 1));
        out.emplace(sqlite3_column_int64(rows.get(), 0), std::string(bytes ? bytes : "", size));
    }
    if (code != SQLITE_DONE) {
        return bookkeeping_failure(db);
    }
    return out;
}

// The 48 raw digest bytes, as a string, so they compare byte for byte with the blob stored in the
// checksum column.
std::string checksum_of(const schema_migration& migration) {
    const auto digest = sha384::of(migration.sql);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// execution_time starts at -1 and is overwritten by record_time only after the commit.
// SQLITE_STATIC is enough because the step runs before this function returns, while the
// description and checksum strings still exist. Binding is skipped when preparing failed, and
// step() then reports the failure.
result<void> record(sqlite3* db, const schema_migration& migration, const std::string& checksum) {
    bookkeeping_statement insert(db, "INSERT INTO _schema_migrations (version, description, "
                                     "success, checksum, execution_time) VALUES (?1, ?2, TRUE, "
                                     "?3, -1)");
    if (insert.ok()) {
        sqlite3_bind_int64(insert.get(), 1, migration.version);
        sqlite3_bind_text64(insert.get(), 2, migration.description.data(),
                            migration.description.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_blob64(insert.get(), 3, checksum.data(), checksum.size(), SQLITE_STATIC);
    }
    if (insert.step() != SQLITE_DONE) {
        return bookkeeping_failure(db);
    }
    return {};
}

// Runs outside the migration's transaction, so if it fails the migration stays committed and
// recorded with -1.
result<void> record_time(sqlite3* db, std::int64_t version, std::int64_t nanoseconds) {
    bookkeeping_statement update(
        db, "UPDATE _schema_migrations SET execution_time = ?1 WHERE version = ?2");
    if (update.ok()) {
        sqlite3_bind_int64(update.get(), 1, nanoseconds);
        sqlite3_bind_int64(update.get(), 2, version);
    }
    if (update.step() != SQLITE_DONE) {
        return bookkeeping_failure(db);
    }
    return {};
}

// The rollback lambda ignores ROLLBACK's own result and passes the first failure on. A failure in
// the SQL, in the bookkeeping INSERT or in COMMIT therefore leaves neither the schema change nor
// the row. The timer starts after BEGIN and stops after COMMIT, so the stored time includes
// recording and committing.
result<void> apply(sqlite_connection& connection, const schema_migration& migration,
                   const std::string& checksum) {
    sqlite3* db = connection.raw();
    if (!connection.run_batch("BEGIN")) {
        return bookkeeping_failure(db);
    }
    const auto rollback = [&connection](error failure) {
        (void)connection.run_batch("ROLLBACK");
        return failure;
    };
    const auto started = std::chrono::steady_clock::now();
    if (auto ran = connection.run_batch(migration.sql); !ran) {
        return rollback(error{"while executing migration " + std::to_string(migration.version) +
                              ": " + ran.error_text()});
    }
    if (auto recorded = record(db, migration, checksum); !recorded) {
        return rollback(std::move(recorded).take_error());
    }
    if (!connection.run_batch("COMMIT")) {
        return rollback(bookkeeping_failure(db));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - started);
    return record_time(db, migration.version, elapsed.count());
}

} // namespace

std::string partially_applied_text(std::int64_t version) {
    return "migration " + std::to_string(version) +
           " is partially applied; fix and remove row from `" + bookkeeping_table + "` table";
}

std::string missing_migration_text(std::int64_t version) {
    return "migration " + std::to_string(version) +
           " was previously applied but is missing in the resolved migrations";
}

std::string modified_migration_text(std::int64_t version) {
    return "migration " + std::to_string(version) + " was previously applied but has been modified";
}

result<void> apply_migrations(sqlite_connection& connection,
                              const std::vector<schema_migration>& migrations) {
    sqlite3* db = connection.raw();
    if (!connection.run_batch(create_bookkeeping_sql)) {
        return bookkeeping_failure(db);
    }
    auto records = read_records(db);
    if (!records) {
        return std::move(records).take_error();
    }
    // any_of ignores the kind, so a recorded version registered only as a down migration still
    // counts as registered.
    for (const auto& [version, checksum] : *records) {
        const auto registered = std::any_of(
            migrations.begin(), migrations.end(),
            [version = version](const schema_migration& m) { return m.version == version; });
        if (!registered) {
            return error{missing_migration_text(version)};
        }
    }
    // The list order is the application order; down migrations are neither applied nor
    // checksum-checked.
    for (const auto& migration : migrations) {
        if (migration.kind != migration_kind::up) {
            continue;
        }
        const auto checksum = checksum_of(migration);
        // A recorded migration whose digest matches is skipped, and one whose digest differs stops
        // everything. Migrations earlier in the list that were applied in this pass stay applied.
        if (const auto found = records->find(migration.version); found != records->end()) {
            if (found->second != checksum) {
                return error{modified_migration_text(migration.version)};
            }
            continue;
        }
        // The first failed migration ends the pass, and the ones after it are not tried.
        if (auto applied = apply(connection, migration, checksum); !applied) {
            return applied;
        }
    }
    return {};
}

} // namespace vey::services
