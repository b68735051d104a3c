/*
 * Tests the SQL service as the page calls it through a fake host bridge. The tests cover loading a
 * database URL under the data folder, migrating it, running select and execute, closing it, and
 * working beside another program that holds the same file. Calls are submitted through bridge_rig
 * and answered only while wait runs the host's main-thread work. ok and failure check the answer's
 * kind and return its value or error text. sqlite3_shell drives the sqlite3 command-line program
 * over pipes, so a test can inspect the file from outside or hold a write lock on it.
 */
#include "fake_host.hpp"
#include "lib/registration.hpp"
#include "services/sql/database_location.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sha384.hpp"
#include "services/sql/sql_service.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// Declared for posix_spawnp below, which passes it so the shell runs with the test's environment.
extern char** environ;

// Asset bundle that supplies the app context in the default data-folder test.
extern const vey::embedded_assets vey_fixture_assets;

namespace vey::services {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::bridge_rig;
using testing_support::temp_folder;

// A URL with a bare file name; the service puts that file in the data folder, as file below shows.
constexpr const char* url = "sqlite:vey.db";

// The sqlite3 command-line shell as a second program on the same file: statements go in on its
// standard input, and each command waits for the shell to print a mark after them.
class sqlite3_shell {
public:
    // Both pipes are made close-on-exec, so the shell inherits neither directly. The dup2 actions
    // copy the read end of in onto its standard input and the write end of out onto its standard
    // output, and those copies stay open in the child.
    explicit sqlite3_shell(const std::string& file) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // -batch keeps the shell in batch mode, so no prompts mix with its output.
        const char* argv[] = {"sqlite3", "-batch", file.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            ADD_FAILURE() << "sqlite3 did not start";
        }
        // The parent closes the child's ends so that only the shell holds them. read then sees end
        // of file when the shell exits, and the shell sees end of input when m_in closes.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    // Closing m_in gives the shell end of input, so it exits; only then does waitpid return.
    // Waiting first would hang.
    ~sqlite3_shell() {
        ::close(m_in);
        ::close(m_out);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    // Runs the statements and answers what they printed.
    std::string run(const std::string& statements) {
        const std::string mark = "--done--";
        const auto text = statements + "\nSELECT '" + mark + "';\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ADD_FAILURE() << "write to sqlite3";
        }
        std::string printed;
        char chunk[256];
        // Reads in 256-byte chunks until the mark and its newline arrive, since the mark may be
        // split across reads; a read of zero or less means the shell has ended.
        while (printed.find(mark + "\n") == std::string::npos) {
            const auto n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) {
                ADD_FAILURE() << "sqlite3 ended: " << printed;
                break;
            }
            printed.append(chunk, static_cast<std::size_t>(n));
        }
        return printed.substr(0, printed.find(mark + "\n"));
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

// One pass of the sqlite3 shell over the file.
std::string sqlite3_once(const std::string& file, const std::string& statements) {
    // The shell ends when this returns, so the file has no second connection once the result is
    // checked.
    sqlite3_shell shell(file);
    return shell.run(statements);
}

class SqlService : public testing::Test {
protected:
    SqlService() {
        sql_settings settings;
        // 300 ms lets a write blocked by another program fail quickly; the held-write test checks
        // that the failure takes at least this long.
        settings.connection.busy_timeout = 300ms;
        service = std::make_unique<sql_service>(library_migrations(), std::move(settings));
        rig.host->resolved.data_folder = data;
        rig.attach(*service);
    }

    using pending = testing_support::answer_slot;

    pending start(const std::string& operation, json args) {
        return rig.submit("sql", operation, std::move(args));
    }

    // Runs the host's main-thread work until the call has answered.
    bridge::answer wait(const pending& answer) { return rig.wait(answer, 20s); }

    // Records a failure when the answer is not a value, but still returns its value so the test
    // can go on.
    json ok(const std::string& operation, json args) {
        const auto answer = wait(start(operation, std::move(args)));
        EXPECT_EQ(answer.type, bridge::answer::kind::value) << operation << ": " << answer.error;
        return answer.value;
    }

    std::string failure(const std::string& operation, json args) {
        const auto answer = wait(start(operation, std::move(args)));
        EXPECT_EQ(answer.type, bridge::answer::kind::failure) << answer.value.dump();
        return answer.error;
    }

    json select(const std::string& query, json values = json::array()) {
        return ok("select", {{"db", url}, {"query", query}, {"values", std::move(values)}});
    }
    json execute(const std::string& query, json values = json::array()) {
        return ok("execute", {{"db", url}, {"query", query}, {"values", std::move(values)}});
    }
    std::string execute_failure(const std::string& query, json values) {
        return failure("execute", {{"db", url}, {"query", query}, {"values", std::move(values)}});
    }

    temp_folder folder;
    std::filesystem::path data = folder.path() / "share" / "app.vey.desktop";
    // Built from data, declared just before it, so the order of these members matters.
    std::string file = (data / "vey.db").string();
    bridge_rig rig;
    std::unique_ptr<sql_service> service;
};

TEST_F(SqlService, TheFirstLoadCreatesTheDataFolderAndAMigratedWalFile) {
    // exit closes the service's connections before the shell reads the file.
    EXPECT_EQ(ok("load", {{"db", url}}), url);
    service->exit();

    std::string digest;
    // Each of the 48 digest bytes becomes two uppercase hex digits, the form SQLite's hex() gives,
    // so digest matches the stored checksum. pair holds three chars to leave room for the null
    // that snprintf writes.
    for (const auto byte : sha384::of(create_library_sql)) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        digest += pair;
    }
    EXPECT_EQ(sqlite3_once(file, "PRAGMA journal_mode;"
                                 "SELECT version, description, success, length(checksum), "
                                 "hex(checksum), execution_time >= 0 FROM _schema_migrations;"
                                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY 1;"),
              "wal\n1|create_library|1|48|" + digest +
                  "|1\n_schema_migrations\nfolders\nitem_tags\nitems\n");
}

TEST_F(SqlService, AnExistingFileKeepsItsJournalMode) {
    std::filesystem::create_directories(data);
    // A file made by another program before the first load: the load migrates it but leaves its
    // journal mode at delete instead of WAL.
    EXPECT_EQ(sqlite3_once(file, "CREATE TABLE unrelated (x); PRAGMA journal_mode;"), "delete\n");
    EXPECT_EQ(ok("load", {{"db", url}}), url);
    service->exit();
    EXPECT_EQ(sqlite3_once(file, "PRAGMA journal_mode; SELECT count(*) FROM _schema_migrations;"),
              "delete\n1\n");
}

class SqlServiceUrl : public SqlService, public testing::WithParamInterface<const char*> {};

TEST_P(SqlServiceUrl, RefusesAUrlThatIsNotSqliteAndAFileName) {
    EXPECT_EQ(failure("load", {{"db", GetParam()}}),
              std::string("invalid connection url: ") + GetParam());
    // A refused URL leaves no data folder behind.
    EXPECT_FALSE(std::filesystem::exists(data)) << "nothing is created for a refused URL";
}

// Each of these is refused: a wrong or upper-case scheme, no file name, an absolute path, paths
// that climb with .., and a trailing slash.
INSTANTIATE_TEST_SUITE_P(Malformed, SqlServiceUrl,
                         testing::Values("vey.db", "", "postgres:vey.db", "SQLITE:vey.db", "sqlite",
                                         "sqlite:", "sqlite:/tmp/vey.db", "sqlite:../vey.db",
                                         "sqlite:a/../../vey.db", "sqlite:folder/"));

TEST_F(SqlService, StatementsBeforeTheLoadOfTheirUrlFail) {
    const auto not_loaded = "database sqlite:vey.db not loaded";
    // Before the URL's own load, select and execute fail. Loading another URL does not load this
    // one, and close fails the same way.
    EXPECT_EQ(failure("select", {{"db", url}, {"query", "SELECT 1"}, {"values", json::array()}}),
              not_loaded);
    EXPECT_EQ(failure("execute", {{"db", url}, {"query", "SELECT 1"}, {"values", json::array()}}),
              not_loaded);
    EXPECT_EQ(ok("load", {{"db", "sqlite:other.db"}}), "sqlite:other.db");
    EXPECT_EQ(failure("select", {{"db", url}, {"query", "SELECT 1"}, {"values", json::array()}}),
              not_loaded);
    EXPECT_EQ(failure("close", {{"db", url}}), not_loaded);
}

TEST_F(SqlService, RefusesArgumentsOfTheWrongKind) {
    // A missing db counts as the wrong kind, with the same text as a db that is not a text.
    EXPECT_EQ(failure("load", json::object()),
              "invalid args `db` for command `load`: expected a text");
    ok("load", {{"db", url}});
    EXPECT_EQ(failure("select", {{"db", url}, {"query", 5}}),
              "invalid args `query` for command `select`: expected a text");
    EXPECT_EQ(failure("execute", {{"db", url}, {"query", "SELECT 1"}, {"values", "x"}}),
              "invalid args `values` for command `execute`: expected a list");
}

// The library's own statements, with their texts and parameters as it sends them.
constexpr const char* insert_item =
    "INSERT INTO items (id, name, folder_id, kind, payload, style, archived, created_at, "
    "updated_at)\n     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
constexpr const char* update_item =
    "UPDATE items\n        SET name = $2, folder_id = $3, kind = $4, payload = $5, style = $6,\n"
    "            archived = $7, updated_at = $8\n      WHERE id = $1";
constexpr const char* insert_tag = "INSERT INTO item_tags (item_id, tag) VALUES ($1, $2)";

class SqlServiceLibrary : public SqlService {
protected:
    // Each test starts with the library migrated, one folder f1, one item i1 in it, and two tags
    // on i1.
    void SetUp() override {
        ASSERT_EQ(ok("load", {{"db", url}}), url);
        execute("INSERT INTO folders (id, name, created_at) VALUES ($1, $2, $3)",
                {"f1", "Work", 1700000000000});
        execute(insert_item, {"i1", "Menu", "f1", "url", R"({"kind":"url"})", "{}", 0,
                              1700000000001, 1700000000002});
        execute(insert_tag, {"i1", "food"});
        execute(insert_tag, {"i1", "cafe"});
    }
};

TEST_F(SqlServiceLibrary, StoresAndReadsTheLibrarysRowsWithTheirTypes) {
    EXPECT_EQ(select("SELECT * FROM items"), json::parse(R"([{
        "id": "i1", "name": "Menu", "folder_id": "f1", "kind": "url",
        "payload": "{\"kind\":\"url\"}", "style": "{}", "archived": 0,
        "created_at": 1700000000001, "updated_at": 1700000000002}])"));
    const auto row = select("SELECT created_at, archived FROM items")[0];
    // Integer columns come back as JSON integers, not as floating numbers or strings.
    EXPECT_TRUE(row["created_at"].is_number_integer());
    EXPECT_TRUE(row["archived"].is_number_integer());

    // nullptr binds SQL NULL, as folder_id shows below.
    execute(update_item, {"i1", "Lunch", nullptr, "text", "{}", "{}", 1, 1700000000009});
    EXPECT_EQ(select("SELECT name, folder_id, archived, created_at, updated_at FROM items"),
              json::parse(R"([{"name": "Lunch", "folder_id": null, "archived": 1,
                               "created_at": 1700000000001, "updated_at": 1700000000009}])"));
    EXPECT_EQ(select("SELECT tag FROM item_tags WHERE item_id = $1 ORDER BY tag", {"i1"}),
              json::parse(R"([{"tag": "cafe"}, {"tag": "food"}])"));
}

TEST_F(SqlServiceLibrary, ExecuteAnswersTheRowsChangedAndTheLastInsertedRowId) {
    // execute answers a pair: rows changed first, then the last inserted row id. An update that
    // matches no row answers 0.
    EXPECT_EQ(execute("UPDATE items SET name = $2 WHERE id = $1", {"none", "x"})[0], 0);
    const auto inserted = execute(insert_tag, {"i1", "new"});
    EXPECT_EQ(inserted[0], 1);
    EXPECT_EQ(inserted[1], select("SELECT max(rowid) AS id FROM item_tags")[0]["id"]);
    // Three tags are deleted: food and cafe from SetUp, and new.
    EXPECT_EQ(execute("DELETE FROM item_tags WHERE item_id = $1", {"i1"})[0], 3);
}

TEST_F(SqlServiceLibrary, DeletingAFolderLeavesItsItemsInNoFolder) {
    // Deleting the folder answers one row changed. Its item stays, with folder_id set to null and
    // updated_at left as it was.
    EXPECT_EQ(execute("DELETE FROM folders WHERE id = $1", {"f1"})[0], 1);
    EXPECT_EQ(select("SELECT folder_id, updated_at FROM items"),
              json::parse(R"([{"folder_id": null, "updated_at": 1700000000002}])"));
}

TEST_F(SqlServiceLibrary, DeletingAnItemDeletesItsTags) {
    execute("DELETE FROM items WHERE id = $1", {"i1"});
    EXPECT_EQ(select("SELECT * FROM item_tags"), json::array());
}

TEST_F(SqlServiceLibrary, ATagForAMissingItemFails) {
    // A missing parent item and a duplicate tag each fail with SQLite's own error text.
    EXPECT_EQ(execute_failure(insert_tag, {"missing", "x"}),
              "error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(execute_failure(insert_tag, {"i1", "food"}),
              "error returned from database: (code: 1555) UNIQUE constraint failed: "
              "item_tags.item_id, item_tags.tag");
}

TEST_F(SqlServiceLibrary, ASecondLoadInTheRunOpensAFreshPoolAndAppliesNothing) {
    // A temporary table lives only as long as the connection that made it.
    execute("CREATE TEMP TABLE marker (x)");
    // The marker exists on the connection that made it. After the second load the same query
    // fails, so the new pool's connections are new, while the migration row and the data stay.
    EXPECT_EQ(select("SELECT count(*) AS n FROM temp.marker"), json::parse(R"([{"n": 0}])"));
    EXPECT_EQ(ok("load", {{"db", url}}), url);
    EXPECT_EQ(failure("select", {{"db", url}, {"query", "SELECT * FROM temp.marker"}}),
              "error returned from database: (code: 1) no such table: temp.marker");
    EXPECT_EQ(select("SELECT count(*) AS n FROM _schema_migrations"), json::parse(R"([{"n": 1}])"));
    EXPECT_EQ(select("SELECT name FROM items"), json::parse(R"([{"name": "Menu"}])"));
}

TEST_F(SqlServiceLibrary, CloseAndTheExitStepCloseTheDatabase) {
    // close answers null and unloads the URL. After a new load the WAL file exists; exit then
    // closes the last connection, and the file is gone afterwards.
    EXPECT_EQ(ok("close", {{"db", url}}), nullptr);
    EXPECT_EQ(failure("select", {{"db", url}, {"query", "SELECT 1"}}),
              "database sqlite:vey.db not loaded");
    ok("load", {{"db", url}});
    EXPECT_TRUE(std::filesystem::exists(file + "-wal"));
    service->exit();
    EXPECT_EQ(failure("select", {{"db", url}, {"query", "SELECT 1"}}),
              "database sqlite:vey.db not loaded");
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"))
        << "the last connection closed, so SQLite folded its log back into the file";
}

TEST_F(SqlServiceLibrary, ReadsGoOnBesideAWriteThatAnotherProgramHolds) {
    // Another program holds the write lock: BEGIN IMMEDIATE takes it along with an uncommitted
    // row, and the shell stays open until the COMMIT below. The three reads still answer with
    // committed rows only, while the service's write retries for the 300 ms busy timeout and
    // fails.
    sqlite3_shell other(file);
    other.run("BEGIN IMMEDIATE; INSERT INTO folders VALUES ('f2', 'held', 2);");

    const auto started = std::chrono::steady_clock::now();
    const auto write = start("execute", {{"db", url},
                                         {"query", "INSERT INTO folders VALUES ($1, $2, $3)"},
                                         {"values", {"f3", "mine", 3}}});
    std::vector<pending> reads;
    for (const auto* query :
         {"SELECT * FROM items", "SELECT item_id, tag FROM item_tags", "SELECT * FROM folders"}) {
        reads.push_back(
            start("select", {{"db", url}, {"query", query}, {"values", json::array()}}));
    }
    for (const auto& read : reads) {
        EXPECT_EQ(wait(read).type, bridge::answer::kind::value);
    }
    // An empty slot means the write had still not answered when all three reads had.
    EXPECT_FALSE(*write) << "the reads did not wait for the writer";
    // Only f1 is committed, so folders gives one row.
    EXPECT_EQ(wait(reads[2]).value.size(), 1u) << "the other program's row is not committed";

    const auto refused = wait(write);
    EXPECT_EQ(refused.error, "error returned from database: (code: 5) database is locked");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "it retried for the busy time";

    // Once the other program commits, the same insert succeeds, and f1, f2 and f3 all come back in
    // id order.
    other.run("COMMIT;");
    execute("INSERT INTO folders VALUES ($1, $2, $3)", {"f3", "mine", 3});
    EXPECT_EQ(select("SELECT name FROM folders ORDER BY id"),
              json::parse(R"([{"name": "Work"}, {"name": "held"}, {"name": "mine"}])"));
}

// Sets an environment variable for one test; nullptr unsets it.
class scoped_env {
public:
    // The previous value is copied, since setenv may change what getenv pointed to. name is kept
    // as a pointer, so it must outlive this object.
    scoped_env(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Puts back the old value, or unsets the name if there was none.
    ~scoped_env() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SqlServiceDefaults, LoadsTheLibraryFromTheProgramsDataFolder) {
    temp_folder folder;
    // The settings are resolved from the process environment below, so XDG_DATA_HOME must be set
    // before resolve_host_settings runs.
    const scoped_env data_home("XDG_DATA_HOME", (folder / "share").c_str());
    testing_support::bridge_rig rig;
    rig.host->resolved =
        resolve_host_settings(build_app_context(vey_fixture_assets), process_environment());
    sql_service service(library_migrations());
    rig.attach(service);
    auto loaded = service.load(url);
    ASSERT_TRUE(loaded) << loaded.error_text();
    // The data folder is share/app.vey.desktop under XDG_DATA_HOME, the same layout as the
    // fixture's data path.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "share/app.vey.desktop/vey.db"));
}

// Its exit step closes the databases after every other service's; only the credentials service,
// which has no start-up or exit step, comes after it.
TEST(SqlServiceRegistration, TheSqlServiceIsTheLastWithAnExitStep) {
    app_builder builder;
    register_services(builder);
    const auto& services = builder.services().services();
    ASSERT_GE(services.size(), 2u);
    // Reads from the end: sql second to last, credentials last. The size check above keeps both
    // indexes valid.
    EXPECT_EQ(services[services.size() - 2]->name(), "sql");
    EXPECT_EQ(services.back()->name(), "credentials");
}

} // namespace
} // namespace vey::services
