#pragma once

// Brings a database up to date with its registered migrations, on one connection, recording
// each applied migration in the bookkeeping table `_schema_migrations` (version, description,
// installed_on, success, checksum = SHA-384 of the migration's text, execution_time in
// nanoseconds, -1 until measured).
//
// A database whose records disagree with the registered list is refused without being changed:
// a row with success false, a recorded version that is not registered, or a recorded checksum
// that differs from the registered text's. Each migration runs in a transaction of its own with
// its bookkeeping row, so a failure leaves neither behind.

#include "base/result.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sqlite_connection.hpp"

#include <string>
#include <vector>

namespace vey::services {

inline constexpr const char* bookkeeping_table = "_schema_migrations";

std::string partially_applied_text(std::int64_t version);
std::string missing_migration_text(std::int64_t version);
std::string modified_migration_text(std::int64_t version);

result<void> apply_migrations(sqlite_connection& connection,
                              const std::vector<schema_migration>& migrations);

} // namespace vey::services
