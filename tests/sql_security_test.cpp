// The page's SQL treated as hostile: what it sends through sql.select and sql.execute must not
// reach a native pointer, another file, or memory without bound.

#include "fake_host.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sql_service.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VEY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEY_ASAN 1
#endif
#endif
#ifdef VEY_ASAN
// From the sanitizer's allocator interface, whose header GCC does not install.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vey::services {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::bridge_rig;
using testing_support::temp_folder;

constexpr const char* url = "sqlite:vey.db";
constexpr const char* not_authorized = "error returned from database: (code: 23) not authorized";
constexpr const char* tokenizer_refused =
    "error returned from database: (code: 1) not authorized to use function: fts3_tokenizer";
// VACUUM is refused while it runs: the copy it attaches for itself is what is refused.
constexpr const char* vacuum_refused =
    "error returned from database: (code: 23) authorization denied";

// Bytes the program has allocated and not freed (the sanitizer's count under AddressSanitizer,
// whose quarantine would hide frees from the C library's figures).
std::size_t heap_in_use() {
#ifdef VEY_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The SQL service on a data folder of its own, called as the page calls it. Beside the data
// folder lies another program's database, which nothing the page sends may read or change.
class SqlSecurity : public testing::Test {
protected:
    explicit SqlSecurity(std::size_t connections = 1) {
        // One connection by default, so that consecutive calls share it, with whatever an
        // earlier statement left behind on it.
        sql_settings settings;
        settings.pool.max_connections = connections;
        service = std::make_unique<sql_service>(library_migrations(), std::move(settings));
        rig.host->resolved.data_folder = data;
        rig.attach(*service);
    }

    void SetUp() override {
        std::filesystem::create_directories(data);
        testing_support::write_text(other, "");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE secrets (v TEXT); INSERT INTO secrets VALUES ('s')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        other_bytes = testing_support::read_text(other);
        ASSERT_EQ(answer("load", {{"db", url}}).value, url);
    }

    testing_support::answer_slot start(const std::string& operation, json args) {
        return rig.submit("sql", operation, std::move(args));
    }

    bridge::answer wait(const testing_support::answer_slot& answer) {
        return rig.wait(answer, 60s);
    }

    bridge::answer answer(const std::string& operation, json args) {
        return wait(start(operation, std::move(args)));
    }

    // The page's select: its rows, or "failed: <text>".
    json select(const std::string& query, json values = json::array()) {
        const auto got =
            answer("select", {{"db", url}, {"query", query}, {"values", std::move(values)}});
        return got.type == bridge::answer::kind::value ? got.value : json("failed: " + got.error);
    }

    // Every file below the test's folder.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const auto& found : std::filesystem::recursive_directory_iterator(folder.path())) {
            if (found.is_regular_file()) {
                out.insert(std::filesystem::relative(found.path(), folder.path()).string());
            }
        }
        return out;
    }

    temp_folder folder;
    std::filesystem::path data = folder.path() / "share" / "app.vey.desktop";
    std::string other = folder / "other.db";
    std::string other_bytes;
    bridge_rig rig;
    std::unique_ptr<sql_service> service;
};

struct reach_case {
    const char* name;
    std::vector<std::string> before; // statements that set the case up, each answered
    std::string query;               // "{folder}" stands for the test's folder
    json values;
    std::string refusal;
};

void PrintTo(const reach_case& row, std::ostream* out) {
    *out << row.name;
}

class SqlSecurityReach : public SqlSecurity, public testing::WithParamInterface<reach_case> {
protected:
    std::string in_folder(std::string text) const {
        const std::string mark = "{folder}";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, mark.size(), folder.path().string());
        }
        return text;
    }
    json in_folder(json values) const {
        for (auto& value : values) {
            if (value.is_string()) {
                value = in_folder(value.get<std::string>());
            }
        }
        return values;
    }
};

TEST_P(SqlSecurityReach, RefusesWithSqlitesErrorAndTouchesNoOtherFile) {
    const auto& row = GetParam();
    const auto present = files();
    for (const auto& statement : row.before) {
        EXPECT_EQ(select(in_folder(statement)), json::array()) << statement;
    }
    EXPECT_EQ(select(in_folder(row.query), in_folder(row.values)), json("failed: " + row.refusal));
    EXPECT_EQ(files(), present) << "no file was made";
    EXPECT_EQ(testing_support::read_text(other), other_bytes);
    // The library file itself still reads as before.
    EXPECT_EQ(select("SELECT count(*) AS n FROM _schema_migrations"), json::parse(R"([{"n":1}])"));
}

INSTANTIATE_TEST_SUITE_P(
    PageStatements, SqlSecurityReach,
    testing::Values(
        // A tokenizer's address, and a pointer registered as a tokenizer, would let a later
        // CREATE VIRTUAL TABLE call through whatever the page chose. SQLite honours bound
        // arguments even with the two-argument form switched off.
        reach_case{
            "TokenizerAddress", {}, "SELECT fts3_tokenizer('simple') AS p", {}, tokenizer_refused},
        reach_case{"TokenizerAddressBound",
                   {},
                   "SELECT fts3_tokenizer($1) AS p",
                   {"simple"},
                   tokenizer_refused},
        reach_case{"TokenizerRegistered",
                   {},
                   "SELECT fts3_tokenizer('evil', fts3_tokenizer('simple')) AS p",
                   {},
                   tokenizer_refused},
        reach_case{"TokenizerRegisteredBound",
                   {},
                   "SELECT fts3_tokenizer('evil', $1) AS p",
                   {"AAAAAAAA"},
                   tokenizer_refused},
        reach_case{
            "Attach", {}, "ATTACH DATABASE '{folder}/other.db' AS other", {}, not_authorized},
        reach_case{"AttachReadOnlyUri",
                   {},
                   "ATTACH DATABASE 'file:{folder}/other.db?mode=ro' AS other",
                   {},
                   not_authorized},
        reach_case{"AttachNamedByValue",
                   {},
                   "ATTACH DATABASE $1 AS other",
                   {"{folder}/other.db"},
                   not_authorized},
        reach_case{"Detach", {}, "DETACH DATABASE temp", {}, not_authorized},
        reach_case{"VacuumInto", {}, "VACUUM INTO '{folder}/copy.db'", {}, vacuum_refused},
        reach_case{"VacuumIntoTheDataFolder",
                   {},
                   "VACUUM main INTO '{folder}/share/app.vey.desktop/copy.db'",
                   {},
                   vacuum_refused},
        // A plain VACUUM attaches a copy of its own the same way, so it goes too.
        reach_case{"Vacuum", {}, "VACUUM", {}, vacuum_refused},
        reach_case{"TemporaryFilesElsewhere",
                   {},
                   "PRAGMA temp_store_directory = '{folder}'",
                   {},
                   not_authorized},
        reach_case{"Extension",
                   {},
                   "SELECT load_extension('{folder}/other.db')",
                   {},
                   "error returned from database: (code: 1) not authorized"},
        reach_case{"WritableSchema",
                   {"PRAGMA writable_schema = ON"},
                   "UPDATE sqlite_master SET sql = 'CREATE TABLE folders (x)' "
                   "WHERE name = 'folders'",
                   {},
                   "error returned from database: (code: 1) table sqlite_master may not be "
                   "modified"}),
    [](const testing::TestParamInfo<reach_case>& info) { return info.param.name; });

TEST_F(SqlSecurity, ThePageCannotNameATokenizerOfItsOwnButFullTextSearchStillWorks) {
    // A registration of a valid address under a new name: on an unguarded connection the table
    // below would then be made with it.
    EXPECT_EQ(select("SELECT fts3_tokenizer('evil', fts3_tokenizer('simple')) AS p"),
              json("failed: " + std::string(tokenizer_refused)));
    EXPECT_EQ(select("CREATE VIRTUAL TABLE temp.t USING fts3(tokenize=evil)"),
              json("failed: error returned from database: (code: 1) unknown tokenizer: evil"));

    EXPECT_EQ(select("CREATE VIRTUAL TABLE temp.t USING fts3(body, tokenize=porter)"),
              json::array());
    EXPECT_EQ(select("INSERT INTO temp.t VALUES ($1)", {"menus of the cafe"}), json::array());
    EXPECT_EQ(select("SELECT body FROM temp.t WHERE body MATCH 'menu'"),
              json::parse(R"([{"body":"menus of the cafe"}])"));
}

TEST_F(SqlSecurity, AMigrationRunsOnAGuardedConnectionToo) {
    const auto reach = "ATTACH DATABASE '" + other + "' AS other; CREATE TABLE t (x)";
    migration_list attaching{{"sqlite:other-run.db", {{1, "reach", reach, migration_kind::up}}}};
    bridge_rig other_run;
    other_run.host->resolved.data_folder = data;
    sql_service run(std::move(attaching));
    other_run.attach(run);
    auto loaded = run.load("sqlite:other-run.db");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error_text(), "while executing migration 1: " + std::string(not_authorized));
    EXPECT_EQ(testing_support::read_text(other), other_bytes);
}

// The issue's measure: fifty distinct statements of 2 MB each, sent at once so that they spread
// over the pool's ten connections.
class SqlSecurityMemory : public SqlSecurity {
protected:
    SqlSecurityMemory() : SqlSecurity(10) {}
};

TEST_F(SqlSecurityMemory, LargeDistinctStatementsDoNotStayInTheCache) {
    const std::string filler(2 * 1024 * 1024, 'x');
    const auto query = [&filler](int n) {
        return "SELECT " + std::to_string(n) + " AS n, length('" + filler + "') AS size";
    };
    // Open connections first, so that what stays afterwards is not the connections themselves.
    {
        std::vector<std::shared_ptr<std::optional<bridge::answer>>> warm;
        for (int n = 0; n < 10; ++n) {
            warm.push_back(start("select", {{"db", url}, {"query", "SELECT 1"}}));
        }
        for (const auto& pending : warm) {
            ASSERT_EQ(wait(pending).type, bridge::answer::kind::value);
        }
    }
    const auto before = heap_in_use();
    {
        std::vector<std::shared_ptr<std::optional<bridge::answer>>> pending;
        for (int n = 0; n < 50; ++n) {
            pending.push_back(start("select", {{"db", url}, {"query", query(n)}}));
        }
        for (int n = 0; n < 50; ++n) {
            const auto got = wait(pending[static_cast<std::size_t>(n)]);
            ASSERT_EQ(got.type, bridge::answer::kind::value) << got.error;
            EXPECT_EQ(got.value, json::array({{{"n", n}, {"size", filler.size()}}}));
        }
    }
    const auto after = heap_in_use();
    const auto grown = after > before ? after - before : 0;
    // Held whole, the fifty texts and their prepared statements take hundreds of MiB.
    EXPECT_LT(grown, 32u << 20) << "heap grew by " << (grown >> 20) << " MiB";
}

} // namespace
} // namespace vey::services
