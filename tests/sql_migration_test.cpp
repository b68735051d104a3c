/*
 * Exercises the library's schema migrations as sql_service::load applies them to a real file in a
 * temporary data folder. Each call to run builds a fresh service attached to a fake host, standing
 * for one run of the program, and the results are inspected through raw_sql, a separate plain
 * SQLite connection that reads the _schema_migrations bookkeeping table and the list of tables.
 * The tests cover the first application, later runs that change nothing, rollback of a failing
 * migration, refusals when recorded rows disagree with the migration list, retries within a run,
 * and down migrations being skipped.
 */
#include "fake_host.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/migrator.hpp"
#include "services/sql/sha384.hpp"
#include "services/sql/sql_service.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

namespace vey::services {
namespace {

using testing_support::read_text;
using testing_support::temp_folder;

using rows = std::vector<std::vector<std::string>>;

// Runs SQL on the file with a plain connection of its own, as another program would; every
// value comes back as text ("NULL" for null).
rows raw_sql(const std::string& file, const std::string& sql) {
    // sqlite3_open creates a missing file, unlike the connection under test, so tests can prepare
    // a file before the service ever sees it.
    sqlite3* db = nullptr;
    rows out;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        char* message = nullptr;
        // This is sqlite3_exec's row callback. Each result row is appended, with a null value
        // written as "NULL", and returning 0 keeps execution going.
        const auto collect = [](void* target, int count, char** values, char**) {
            auto& table = *static_cast<rows*>(target);
            table.emplace_back();
            for (int i = 0; i < count; ++i) {
                table.back().emplace_back(values[i] ? values[i] : "NULL");
            }
            return 0;
        };
        // A failing statement is recorded without stopping the test, and the rows collected so far
        // are still returned.
        if (sqlite3_exec(db, sql.c_str(), collect, &out, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << message;
            sqlite3_free(message);
        }
    }
    // This runs even when open failed, because sqlite3_open can still hand back a handle that must
    // be closed.
    sqlite3_close(db);
    return out;
}

// Upper-case hex matches what SQLite's hex() returns, so it can be compared with bookkeeping's
// checksum column; the 48-byte digest gives 96 characters.
std::string hex_digest(std::string_view text) {
    std::string out;
    for (const auto byte : sha384::of(text)) {
        static const char digits[] = "0123456789ABCDEF";
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}

class LibraryMigration : public testing::Test {
protected:
    // A service as one run of the program has it, on the test's data folder.
    std::unique_ptr<sql_service> run(migration_list migrations = library_migrations()) {
        auto service = std::make_unique<sql_service>(std::move(migrations));
        // Pointing the data folder at the test folder is what makes the library load land in
        // `file`, the file that bookkeeping and tables read.
        rig.host->resolved.data_folder = folder.path();
        rig.attach(*service);
        return service;
    }

    // Loads the library in a run of its own; the error text, or "" on success.
    std::string load_in_new_run(migration_list migrations = library_migrations()) {
        // The service is destroyed when this returns, so each call is a separate run.
        const auto service = run(std::move(migrations));
        auto loaded = service->load(library_db_url);
        return loaded ? "" : loaded.error_text();
    }

    rows bookkeeping() {
        return raw_sql(file, "SELECT version, description, success, hex(checksum), "
                             "execution_time, installed_on FROM _schema_migrations");
    }

    rows tables() {
        return raw_sql(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }

    temp_folder folder;
    testing_support::bridge_rig rig;
    std::string file = folder / "vey.db";
};

TEST_F(LibraryMigration, TheFirstLoadOfANewFileCreatesTheLibraryAndOneBookkeepingRow) {
    ASSERT_EQ(load_in_new_run(), "");
    // The table names come back sorted, as tables() orders them.
    EXPECT_EQ(tables(), (rows{{"_schema_migrations"}, {"folders"}, {"item_tags"}, {"items"}}));
    const auto records = bookkeeping();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], "1");
    EXPECT_EQ(records[0][1], "create_library");
    EXPECT_EQ(records[0][2], "1");
    EXPECT_EQ(records[0][3], hex_digest(create_library_sql));
    EXPECT_EQ(records[0][3].size(), 96u) << "48 bytes";
    // execution_time must be a non-negative number, and installed_on must be a date and time in
    // the pattern matched below.
    EXPECT_GE(std::stoll(records[0][4]), 0);
    EXPECT_TRUE(std::regex_match(records[0][5], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << records[0][5];
    EXPECT_EQ(raw_sql(file, "SELECT typeof(execution_time), typeof(checksum) "
                            "FROM _schema_migrations"),
              (rows{{"integer", "blob"}}));
}

TEST_F(LibraryMigration, ALaterRunAppliesNothingAndLeavesTheRowAsItWas) {
    ASSERT_EQ(load_in_new_run(), "");
    const auto before = bookkeeping();
    // A row added between runs must survive the second load untouched.
    raw_sql(file, "INSERT INTO folders VALUES ('f', 'kept', 1)");
    ASSERT_EQ(load_in_new_run(), "");
    EXPECT_EQ(bookkeeping(), before);
    EXPECT_EQ(raw_sql(file, "SELECT name FROM folders"), (rows{{"kept"}}));
}

TEST_F(LibraryMigration, AFileWithoutBookkeepingGetsItAndTheMigration) {
    raw_sql(file, "CREATE TABLE unrelated (x)");
    ASSERT_EQ(load_in_new_run(), "");
    EXPECT_EQ(tables(),
              (rows{{"_schema_migrations"}, {"folders"}, {"item_tags"}, {"items"}, {"unrelated"}}));
    EXPECT_EQ(bookkeeping().size(), 1u);
}

TEST_F(LibraryMigration, AFailingMigrationLeavesNeitherItsTablesNorItsRow) {
    raw_sql(file, "CREATE TABLE item_tags (x)");
    // The migration fails on the pre-existing item_tags table. Neither folders nor items remains
    // afterwards, so its work is rolled back as a whole, while the bookkeeping table created
    // before it stays.
    EXPECT_EQ(load_in_new_run(), "while executing migration 1: error returned from database: "
                                 "(code: 1) table item_tags already exists");
    EXPECT_EQ(tables(), (rows{{"_schema_migrations"}, {"item_tags"}}));
    EXPECT_TRUE(bookkeeping().empty());
}

TEST_F(LibraryMigration, ABookkeepingTableOfAnotherShapeFailsTheLoad) {
    raw_sql(file, "CREATE TABLE _schema_migrations (version BIGINT PRIMARY KEY)");
    // A bookkeeping table missing the success column fails while migrations are being read, before
    // any is applied.
    EXPECT_EQ(load_in_new_run(), "while executing migrations: error returned from database: "
                                 "(code: 1) no such column: success");
}

struct refusal_case {
    const char* name;
    const char* change; // applied to a migrated library between two runs
    std::string text;
};

class LibraryMigrationRefusal : public LibraryMigration,
                                public testing::WithParamInterface<refusal_case> {};

// Comparing the file's bytes before and after shows that a refused load writes nothing.
TEST_P(LibraryMigrationRefusal, RefusesTheLoadAndLeavesTheFileUnchanged) {
    ASSERT_EQ(load_in_new_run(), "");
    raw_sql(file, GetParam().change);
    const auto before = read_text(file);
    EXPECT_EQ(load_in_new_run(), GetParam().text);
    EXPECT_EQ(read_text(file), before);
}

// In the last case, versions 3 and 5 are both unsuccessful and also absent from the migration
// list. The partially applied error for version 3 is reported, not a missing-version error.
INSTANTIATE_TEST_SUITE_P(
    RecordedStates, LibraryMigrationRefusal,
    testing::Values(
        refusal_case{"OtherChecksum", "UPDATE _schema_migrations SET checksum = zeroblob(48)",
                     modified_migration_text(1)},
        refusal_case{"OtherVersion",
                     "INSERT INTO _schema_migrations (version, description, success, checksum, "
                     "execution_time) VALUES (2, 'later', TRUE, x'00', 5)",
                     missing_migration_text(2)},
        refusal_case{
            "OnlyOtherVersion", "UPDATE _schema_migrations SET version = 7",
            "migration 7 was previously applied but is missing in the resolved migrations"},
        refusal_case{"Unsuccessful", "UPDATE _schema_migrations SET success = FALSE",
                     "migration 1 is partially applied; fix and remove row from "
                     "`_schema_migrations` table"},
        refusal_case{"UnsuccessfulBeforeMissing",
                     "INSERT INTO _schema_migrations (version, description, success, checksum, "
                     "execution_time) VALUES (5, 'a', FALSE, x'00', 1), (3, 'b', FALSE, x'00', 1)",
                     partially_applied_text(3)}),
    [](const auto& info) { return info.param.name; });

struct edit_case {
    const char* name;
    std::string sql;
};

class LibraryMigrationEdit : public LibraryMigration,
                             public testing::WithParamInterface<edit_case> {};

// The checksum covers the exact bytes, so even whitespace, line-ending or letter-case edits count
// as modified.
TEST_P(LibraryMigrationEdit, AnyChangedByteOfTheTextIsRefusedAsModified) {
    ASSERT_EQ(load_in_new_run(), "");
    auto edited = library_migrations();
    edited.at(library_db_url)[0].sql = GetParam().sql;
    EXPECT_EQ(load_in_new_run(edited), modified_migration_text(1));
}

// Only the first occurrence is replaced, and `from` must occur in `text`.
std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LibraryMigrationEdit,
    testing::Values(
        edit_case{"TrailingSpace", std::string(create_library_sql) + " "},
        edit_case{"LastSpaceDropped",
                  std::string(create_library_sql.substr(0, create_library_sql.size() - 1))},
        edit_case{"CarriageReturn", with_replaced(std::string(create_library_sql), "\n", "\r\n")},
        edit_case{"LowerCaseWord", with_replaced(std::string(create_library_sql), "TEXT", "text")}),
    [](const auto& info) { return info.param.name; });

TEST_F(LibraryMigration, OnlyTheFirstSuccessfulLoadOfARunApplies) {
    const auto service = run();
    ASSERT_TRUE(service->load(library_db_url));
    // The tables and the bookkeeping row are removed behind the service's back.
    raw_sql(file, "DROP TABLE item_tags; DELETE FROM _schema_migrations");
    ASSERT_TRUE(service->load(library_db_url)) << "the second load applies no migration";
    // item_tags stays gone, so the second load of the same service applied nothing.
    EXPECT_EQ(tables(), (rows{{"_schema_migrations"}, {"folders"}, {"items"}}));
}

TEST_F(LibraryMigration, AFailedMigrationIsTriedAgainByTheNextLoadOfTheRun) {
    raw_sql(file, "CREATE TABLE folders (x)");
    const auto service = run();
    ASSERT_FALSE(service->load(library_db_url));
    auto unused = service->close(library_db_url);
    // close fails because the failed load kept no pool.
    EXPECT_FALSE(unused) << "a failed load keeps no pool";
    raw_sql(file, "DROP TABLE folders");
    // With the conflicting table dropped, the same service tries the migration again and succeeds.
    auto again = service->load(library_db_url);
    ASSERT_TRUE(again) << again.error_text();
    EXPECT_EQ(bookkeeping().size(), 1u);
    EXPECT_EQ(tables().size(), 4u);
}

TEST_F(LibraryMigration, AFileThatIsNotADatabaseFailsWithSqlitesError) {
    testing_support::write_text(file, std::string(8192, '#'));
    EXPECT_EQ(load_in_new_run(), "error returned from database: (code: 26) file is not a database");
    // The file that is not a database is left byte for byte as it was.
    EXPECT_EQ(read_text(file), std::string(8192, '#'));
}

TEST_F(LibraryMigration, DownMigrationsAreNotApplied) {
    auto migrations = library_migrations();
    // A down migration with version 2 is added to the list; it creates no row and drops no table.
    migrations.at(library_db_url)
        .push_back({2, "drop_everything", "DROP TABLE items", migration_kind::down});
    ASSERT_EQ(load_in_new_run(migrations), "");
    EXPECT_EQ(bookkeeping().size(), 1u);
    EXPECT_EQ(tables().size(), 4u);
}

} // namespace
} // namespace vey::services
