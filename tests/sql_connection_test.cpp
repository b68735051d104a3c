#include "services/sql/database_location.hpp"
#include "services/sql/sqlite_connection.hpp"
#include "services/sql/value_binding.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

using nlohmann::json;
using testing_support::temp_folder;

// A fresh database file with one table of each declared type.
class SqlConnection : public testing::Test {
protected:
    // The file is created first because open never creates a missing one. The declared column
    // types of t (INTEGER, REAL, TEXT, BLOB) drive the affinity and conversion cases, and child's
    // ON DELETE CASCADE is what the row-count test deletes through.
    void SetUp() override {
        ASSERT_TRUE(create_database_file(file));
        auto opened = sqlite_connection::open(file, {});
        ASSERT_TRUE(opened) << opened.error_text();
        connection = std::move(opened).value();
        ASSERT_TRUE(connection->run_batch(
            "CREATE TABLE t (id TEXT PRIMARY KEY, i INTEGER, r REAL, x TEXT, b BLOB);"
            "CREATE TABLE parent (id TEXT PRIMARY KEY);"
            "CREATE TABLE child (id TEXT, parent_id TEXT REFERENCES parent(id) ON DELETE "
            "CASCADE)"));
    }

    // A failing query is recorded as a non-fatal expectation with its error text, and a null json
    // is returned. The comparison that follows then fails too, instead of the test stopping here.
    json select(const std::string& query, const json& values = json::array()) {
        auto rows = connection->select(query, values);
        EXPECT_TRUE(rows) << rows.error_text();
        return rows ? rows.value() : json();
    }

    // A query that unexpectedly succeeds yields a sentinel text, so the EXPECT_EQ against the
    // expected message shows what happened.
    std::string failure(const std::string& query, const json& values = json::array()) {
        auto rows = connection->select(query, values);
        return rows ? "(no failure)" : rows.error_text();
    }

    // Members initialize in declaration order, so `file` is built from a folder that already
    // exists. They are destroyed in reverse, so the connection closes before the folder goes.
    temp_folder folder;
    std::string file = folder / "test.db";
    std::unique_ptr<sqlite_connection> connection;
};

// The query, the JSON array whose first element binds `$1`, and the single row expected back.
struct binding_case {
    const char* query;
    json values;
    json row;
};

class SqlBinding : public SqlConnection, public testing::WithParamInterface<binding_case> {};

TEST_P(SqlBinding, BindsEachPlaceholderToItsNumberedValue) {
    EXPECT_EQ(select(GetParam().query, GetParam().values), json::array({GetParam().row}));
}

// The cases show that numbering starts at 1 and that a number may repeat or be skipped. Null binds
// as SQL NULL. A JSON number binds as a real even when integral, so 7 comes back 7.0. Booleans
// bind as the text "true" or "false", and arrays and objects bind as their compact JSON text.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, SqlBinding,
    testing::Values(
        binding_case{"SELECT $2 AS second, $1 AS first",
                     {"one", "two"},
                     {{"first", "one"}, {"second", "two"}}},
        binding_case{"SELECT $1 || $2 || $1 AS v", {"a", "b"}, {{"v", "aba"}}},
        binding_case{"SELECT $3 AS v", {"unused", nullptr, "third"}, {{"v", "third"}}},
        binding_case{
            "SELECT typeof($1) AS t, $1 IS NULL AS n", {nullptr}, {{"t", "null"}, {"n", 1}}},
        binding_case{"SELECT typeof($1) AS t", {"7"}, {{"t", "text"}}},
        binding_case{"SELECT typeof($1) AS t, $1 AS v", {7}, {{"t", "real"}, {"v", 7.0}}},
        binding_case{"SELECT typeof($1) AS t, $1 AS v", {true}, {{"t", "text"}, {"v", "true"}}},
        binding_case{"SELECT $1 AS v", {false}, {{"v", "false"}}},
        binding_case{"SELECT $1 AS v", {json::array({1, "x"})}, {{"v", "[1,\"x\"]"}}},
        binding_case{"SELECT $1 AS v", {json{{"a", nullptr}}}, {{"v", "{\"a\":null}"}}}));

struct refusal_case {
    const char* query;
    json values;
    std::string text;
};

class SqlPlaceholderRefusal : public SqlConnection,
                              public testing::WithParamInterface<refusal_case> {};

TEST_P(SqlPlaceholderRefusal, FailsTheCallNamingThePlaceholder) {
    EXPECT_EQ(failure(GetParam().query, GetParam().values), GetParam().text);
}

// A `$` followed by anything but digits gets the non-integer message, and the other syntaxes (`:`,
// `@`, `?`, `?N`) get the unsupported message; both name the placeholder as written. `$0` counts
// as out of range like any number beyond the values given, and the count in the message takes
// singular or plural.
INSTANTIATE_TEST_SUITE_P(
    OtherForms, SqlPlaceholderRefusal,
    testing::Values(
        refusal_case{"SELECT $id", {"x"}, std::string(non_integer_name_text) + "$id"},
        refusal_case{"SELECT $1x", {"x"}, std::string(non_integer_name_text) + "$1x"},
        refusal_case{"SELECT :id", {"x"}, std::string(unsupported_parameter_text) + ":id"},
        refusal_case{"SELECT @id", {"x"}, std::string(unsupported_parameter_text) + "@id"},
        refusal_case{"SELECT ?", {"x"}, std::string(unsupported_parameter_text) + "?"},
        refusal_case{"SELECT ?1", {"x"}, std::string(unsupported_parameter_text) + "?1"},
        refusal_case{"SELECT $2", {"x"}, "parameter $2 has no value: 1 value given"},
        refusal_case{"SELECT $0", {"x"}, "parameter $0 has no value: 1 value given"},
        refusal_case{"SELECT $1", json::array(), "parameter $1 has no value: 0 values given"}));

// One value, 1700000000000, is bound to three columns. It binds as a real, and only the INTEGER
// column's affinity turns it into an integer; REAL keeps a real and TEXT stores text.
TEST_F(SqlConnection, IntegralNumbersBecomeIntegersInIntegerColumnsOnly) {
    ASSERT_TRUE(connection->execute("INSERT INTO t (id, i, r, x) VALUES ($1, $2, $2, $2)",
                                    {"a", 1700000000000}));
    EXPECT_EQ(select("SELECT typeof(i) AS i, typeof(r) AS r, typeof(x) AS x, i AS v FROM t"),
              json::parse(R"([{"i":"integer","r":"real","x":"text","v":1700000000000}])"));
    const auto row = select("SELECT i FROM t")[0];
    // json compares an integer and an equal float as equal, so this check is what proves the value
    // comes back as a JSON integer.
    EXPECT_TRUE(row["i"].is_number_integer());
}

// An SQL literal inserted as written, the JSON expected back, and that JSON's type.
struct conversion_case {
    const char* expression;
    json value;
    json::value_t kind;
};

class SqlConversion : public SqlConnection, public testing::WithParamInterface<conversion_case> {};

TEST_P(SqlConversion, ConvertsByTheValuesOwnStorageClass) {
    // The expression is spliced into the text rather than bound, so the value is stored with its
    // own storage class, subject only to column i's INTEGER affinity.
    ASSERT_TRUE(connection->run_batch(std::string("INSERT INTO t (id, i) VALUES ('k', ") +
                                      GetParam().expression + ")"));
    // Column i is declared INTEGER: what comes back follows what is stored, not the declaration.
    const auto row = select("SELECT i FROM t")[0];
    EXPECT_EQ(row["i"], GetParam().value);
    EXPECT_EQ(row["i"].type(), GetParam().kind);
}

// -9007199254740993 lies beyond 2^53 (9007199254740992), so it stays exact only if it is read as
// an integer and never passes through a double. Text that is not a number stays text despite the
// INTEGER column. A byte that is not valid UTF-8 comes back as the replacement bytes shown while
// the following 'A' is kept, and a blob comes back as an array of byte values from 0 to 255.
INSTANTIATE_TEST_SUITE_P(
    StorageClasses, SqlConversion,
    testing::Values(conversion_case{"NULL", nullptr, json::value_t::null},
                    conversion_case{"42", 42, json::value_t::number_integer},
                    conversion_case{"-9007199254740993", -9007199254740993LL,
                                    json::value_t::number_integer},
                    conversion_case{"2.5", 2.5, json::value_t::number_float},
                    conversion_case{"'not a number'", "not a number", json::value_t::string},
                    conversion_case{"'grün ✓'", "grün ✓", json::value_t::string},
                    conversion_case{"CAST(x'ff41' AS TEXT)",
                                    "\xEF\xBF\xBD"
                                    "A",
                                    json::value_t::string},
                    conversion_case{"x'00ff10'", json::array({0, 255, 16}), json::value_t::array}));

TEST_F(SqlConnection, SelectAnswersEveryRowInOrderAndAnEmptyListForNone) {
    ASSERT_TRUE(connection->run_batch("INSERT INTO t (id) VALUES ('b'), ('a'), ('c')"));
    // Rows come back in the query's order, and a query matching nothing gives an empty array, not
    // null.
    EXPECT_EQ(select("SELECT id FROM t ORDER BY id DESC"),
              json::parse(R"([{"id":"c"},{"id":"b"},{"id":"a"}])"));
    EXPECT_EQ(select("SELECT * FROM t WHERE id = $1", {"none"}), json::array());
}

TEST_F(SqlConnection, ExecuteCountsTheRowsItsStatementChanged) {
    const auto counts = [](std::int64_t rows, std::int64_t id) { return std::pair(rows, id); };
    // A failed execute gives (-1, -1), so a failure also fails the comparison that follows.
    const auto run = [this](const std::string& query, const json& values = json::array()) {
        auto outcome = connection->execute(query, values);
        EXPECT_TRUE(outcome) << outcome.error_text();
        using pair = std::pair<std::int64_t, std::int64_t>;
        return outcome ? pair{outcome->rows_affected, outcome->last_insert_id} : pair{-1, -1};
    };
    // Two rows are inserted, and last_insert_id is the rowid of the second, 2.
    EXPECT_EQ(run("INSERT INTO t (id) VALUES ($1), ($2)", {"a", "b"}), counts(2, 2));
    // An update that matches nothing reports 0 rows, while last_insert_id keeps the 2 from the
    // earlier insert.
    EXPECT_EQ(run("UPDATE t SET x = 'y' WHERE id = $1", {"none"}), counts(0, 2));
    // A statement that writes no rows does not repeat the count of the one before it.
    EXPECT_EQ(run("CREATE TABLE other (v)"), counts(0, 2));
    EXPECT_EQ(run("SELECT * FROM t"), counts(0, 2));
    ASSERT_TRUE(connection->run_batch("INSERT INTO parent VALUES ('p');"
                                      "INSERT INTO child VALUES ('c1', 'p'), ('c2', 'p')"));
    // Rows removed by the cascade are not the statement's own.
    EXPECT_EQ(run("DELETE FROM parent WHERE id = $1", {"p"}).first, 1);
    // The cascade only runs because open turns foreign_keys on, which SqlConnectionSettings also
    // checks.
    EXPECT_EQ(select("SELECT count(*) AS n FROM child"), json::parse(R"([{"n":0}])"));
}

// Every error text has the form "error returned from database: (code: N) message", where N is the
// extended result code, not the primary code.
TEST_F(SqlConnection, ReportsSqliteErrorsWithTheirExtendedCode) {
    ASSERT_TRUE(connection->execute("INSERT INTO t (id) VALUES ($1)", {"a"}));
    auto duplicate = connection->execute("INSERT INTO t (id) VALUES ($1)", {"a"});
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error_text(),
              "error returned from database: (code: 1555) UNIQUE constraint failed: t.id");
    EXPECT_EQ(failure("SELEC 1"),
              "error returned from database: (code: 1) near \"SELEC\": syntax error");
    // The insert fails only because open enables foreign key enforcement.
    auto orphan = connection->execute("INSERT INTO child VALUES ('c', $1)", {"missing"});
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error_text(),
              "error returned from database: (code: 787) FOREIGN KEY constraint failed");
}

struct setting_case {
    const char* pragma;
    json value;
};

class SqlConnectionSettings : public SqlConnection,
                              public testing::WithParamInterface<setting_case> {};

TEST_P(SqlConnectionSettings, HoldsTheProgramsSettingAndSqliteDefaultsOtherwise) {
    const auto rows = select(std::string("PRAGMA ") + GetParam().pragma);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[0].begin().value(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Pragmas, SqlConnectionSettings,
    testing::Values(setting_case{"foreign_keys", 1}, setting_case{"busy_timeout", 5000},
                    setting_case{"journal_mode", "wal"}, setting_case{"synchronous", 2},
                    setting_case{"page_size", 4096}, setting_case{"cache_size", -2000},
                    setting_case{"wal_autocheckpoint", 1000}, setting_case{"temp_store", 0},
                    // A schema written by another program runs no function with side effects.
                    setting_case{"trusted_schema", 0}));

// The cache keeps at most 100 texts. text(0) run twice parses once, and text(1) through text(99)
// fill it to 100 entries. Running text(0) again makes it the most recent, so adding text(100)
// evicts text(1), the least recently used.
TEST_F(SqlConnection, KeepsAHundredPreparedTextsDroppingTheLeastRecentlyUsed) {
    const auto text = [](int n) { return "SELECT " + std::to_string(n) + " AS v"; };
    const auto before = connection->cache().prepared();
    select(text(0));
    select(text(0));
    EXPECT_EQ(connection->cache().prepared(), before + 1) << "a repeated text is not parsed again";
    for (int n = 1; n < 100; ++n) {
        select(text(n));
    }
    select(text(0)); // now the most recently used
    select(text(100));
    EXPECT_EQ(connection->cache().size(), 100u);
    EXPECT_TRUE(connection->cache().contains(text(0)));
    EXPECT_FALSE(connection->cache().contains(text(1)));
    EXPECT_TRUE(connection->cache().contains(text(100)));
}

TEST_F(SqlConnection, BoundsTheCachedTextsByBytesToo) {
    connection_settings settings;
    // A bound of 1000 bytes lets exactly three 300-byte texts share the cache.
    settings.statement_cache_bytes = 1000;
    auto opened = sqlite_connection::open(file, settings);
    ASSERT_TRUE(opened) << opened.error_text();
    auto& small = *opened.value();
    // "SELECT <n> AS v" padded with a comment to exactly `size` bytes.
    const auto text = [](int n, std::size_t size) {
        // The size must be at least this prefix's length plus 2, or the padding count underflows.
        auto sql = "SELECT " + std::to_string(n) + " AS v /*";
        sql += std::string(size - sql.size() - 2, 'x') + "*/";
        return sql;
    };
    const auto run = [&small](const std::string& sql) {
        auto rows = small.select(sql, json::array());
        return rows ? rows.value() : json(rows.error_text());
    };
    for (int n = 0; n < 3; ++n) {
        run(text(n, 300));
    }
    run(text(0, 300)); // now the most recently used
    // Three texts of 300 bytes each give 900 bytes.
    EXPECT_EQ(small.cache().bytes(), 900u);
    // Adding 300 more would make 1200, over the bound of 1000. The least recently used entry,
    // text(1), is evicted because text(0) was just reused, which brings the total back to 900.
    run(text(3, 300));
    EXPECT_EQ(small.cache().bytes(), 900u);
    EXPECT_FALSE(small.cache().contains(text(1, 300))) << "the least recently used went first";
    EXPECT_TRUE(small.cache().contains(text(0, 300)));

    // A text larger than the whole bound runs but is not kept, and keeps nothing else out.
    const auto parsed = small.cache().prepared();
    EXPECT_EQ(run(text(4, 1001)), json::parse(R"([{"v":4}])"));
    EXPECT_EQ(run(text(4, 1001)), json::parse(R"([{"v":4}])"));
    // The oversized text is parsed again on each run, so prepared grows by 2 while the three
    // cached entries stay.
    EXPECT_EQ(small.cache().prepared(), parsed + 2);
    EXPECT_EQ(small.cache().size(), 3u);
    EXPECT_EQ(small.cache().bytes(), 900u);

    // A 1000-byte text fits only once every other entry has been evicted.
    EXPECT_EQ(run(text(5, 1000)), json::parse(R"([{"v":5}])"));
    EXPECT_EQ(small.cache().size(), 1u) << "a text of the whole bound is kept alone";
    EXPECT_EQ(small.cache().bytes(), 1000u);
}

TEST(SqlConnectionOpen, RefusesAFileThatIsNotADatabase) {
    temp_folder folder;
    // 4096 bytes of 'x' are not a valid database header, so open fails with code 26.
    testing_support::write_text(folder / "notes.db", std::string(4096, 'x'));
    auto opened = sqlite_connection::open(folder / "notes.db", {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error_text(),
              "error returned from database: (code: 26) file is not a database");
}

TEST(SqlConnectionOpen, NeverCreatesAMissingFile) {
    temp_folder folder;
    auto opened = sqlite_connection::open(folder / "missing.db", {});
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error_text(),
              "error returned from database: (code: 14) unable to open database file");
    // The failed open leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.db"));
}

} // namespace
} // namespace vey::services
