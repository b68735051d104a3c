// Round trips through the SQL service as the library makes them: 1,000
// single-row INSERTs, each awaited before the next, and a select of 10,000
// rows, answered as the JSON text the page receives. The peer is the sqlite3
// shell running the same statements in one process.
//
// Built with the dev preset as vey_sql_bench; make bench runs it.

#include "fake_host.hpp"
#include "services/sql/library_migration.hpp"
#include "services/sql/sql_service.hpp"
#include "temp_folder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace vey;
using clock_type = std::chrono::steady_clock;

namespace {

// Binds $1 to $9 in order from each call's values array; the same text is sent for every one of
// the 1,000 timed INSERTs.
constexpr const char* insert_item =
    "INSERT INTO items (id, name, folder_id, kind, payload, style, archived, "
    "created_at, "
    "updated_at)\n     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)";
// Stored as text in the payload column; shell_script splices it and style between single quotes,
// so neither may contain one.
constexpr const char* payload = R"({"kind":"url","url":"https://example.com/menu"})";
constexpr const char* style =
    R"({"ecc":"M","fg":"#111111","bg":"#ffffff","margin":4,"dots":"square"})";

struct bench_rig {
    testing_support::bridge_rig rig;

    // Submits one page call to the sql service and drains the host's main-thread tasks until the
    // answer arrives, yielding instead of sleeping so the wait stays in the measured time. The
    // callback writes the local optional by reference, which is why the loop must not end before
    // it is set. A failure answer ends the process with status 1, so callers only ever get values.
    bridge::answer call(const std::string& operation, nlohmann::json args) {
        auto in = rig.page_call("sql", operation, std::move(args));
        std::optional<bridge::answer> answer;
        rig.bridge.submit(std::move(in), [&answer](bridge::answer a) { answer = std::move(a); });
        while (!answer) {
            rig.host->drain();
            std::this_thread::yield();
        }
        if (answer->type == bridge::answer::kind::failure) {
            std::fprintf(stderr, "%s failed: %s\n", operation.c_str(), answer->error.c_str());
            std::exit(1);
        }
        return std::move(*answer);
    }
};

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// %012d pads n to twelve digits: 42 gives 00000000-0000-4000-8000-000000000042, which fits the
// 40-byte buffer.
std::string item_id(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return id;
}

// One INSERT per id in [first, first + count), giving values in the table's column order with no
// column list; shell_script(1000, 9000) covers ids 1000 to 9999.
std::string shell_script(int first, int count) {
    std::string script;
    for (int n = first; n < first + count; ++n) {
        script += "INSERT INTO items VALUES ('" + item_id(n) + "', 'Item', NULL, 'url', '" +
                  payload + "', '" + style + "', 0, 1700000000000, 1700000000000);\n";
    }
    return script;
}

// The script is written before the clock starts, so only the sqlite3 run, process start included,
// is timed; a nonzero exit status ends the bench.
double shell_ms(const std::string& file, const std::string& script) {
    const std::string path = file + ".sql";
    std::ofstream(path) << script;
    const auto start = clock_type::now();
    const auto command = "sqlite3 " + file + " < " + path + " > /dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "sqlite3 failed\n");
        std::exit(1);
    }
    return ms_since(start);
}

} // namespace

int main() {
    testing_support::temp_folder folder;
    services::sql_service service(services::library_migrations());
    bench_rig bench;
    bench.rig.host->resolved.data_folder = folder.path();
    bench.rig.attach(service);
    bench.call("load", {{"db", "sqlite:vey.db"}});

    auto start = clock_type::now();
    // Each call is awaited before the next, so insert_ms is the sum of 1,000 full round trips.
    for (int n = 0; n < 1000; ++n) {
        bench.call("execute", {{"db", "sqlite:vey.db"},
                               {"query", insert_item},
                               {"values",
                                {item_id(n), "Item", nullptr, "url", payload, style, 0,
                                 1700000000000, 1700000000000}}});
    }
    // Taken before the fill below, whose recursive query counts i from 1000 to 9999: 9,000 more
    // rows, ids of the form id-1000, unlike item_id's, so none collide.
    const auto insert_ms = ms_since(start);
    // Fill up to 10,000 rows without timing.
    bench.call("execute", {{"db", "sqlite:vey.db"},
                           {"query", "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 9999) INSERT INTO items SELECT "
                                     "printf('id-%d', i), 'Item', NULL, 'url', $1, $2, 0, "
                                     "1700000000000, 1700000000000 FROM n"},
                           {"values", {payload, style}}});

    // The first select pays for the memory its answer first touches; the
    // library's later loads find it warm. Both are shown.
    nlohmann::json rows;
    std::size_t json_bytes = 0;
    double first_ms = 0;
    // Starts high so that round 0's time always replaces it.
    double best_ms = 1e9;
    for (int round = 0; round < 5; ++round) {
        start = clock_type::now();
        rows = bench
                   .call("select", {{"db", "sqlite:vey.db"},
                                    {"query", "SELECT * FROM items"},
                                    {"values", nlohmann::json::array()}})
                   .value;
        json_bytes = rows.dump().size(); // the transport sends the answer as this text
        const auto ms = ms_since(start);
        // Keeps only round 0's time; later rounds leave it unchanged.
        first_ms = round == 0 ? ms : first_ms;
        best_ms = std::min(best_ms, ms);
    }
    service.exit();

    const auto peer = folder / "peer.db";
    // Untimed set-up of the peer database: WAL mode and the library's schema.
    shell_ms(peer,
             "PRAGMA journal_mode = WAL;\n" + std::string(services::create_library_sql) + ";\n");
    // One shell process runs all 1,000 statements, so no per-statement round trip is included,
    // unlike insert_ms.
    const auto peer_insert_ms = shell_ms(peer, shell_script(0, 1000));
    shell_ms(peer, shell_script(1000, 9000));
    // The shell's output is discarded to /dev/null, so this times the query without any JSON
    // encoding.
    const auto peer_select_ms = shell_ms(peer, "SELECT * FROM items;\n");

    std::printf("sql: 1,000 single-row INSERTs %7.1f ms %8.0f rows/s  (sqlite3 "
                "shell %7.1f ms)\n",
                insert_ms, 1000 / insert_ms * 1000, peer_insert_ms);
    // The rows/s figure uses the best round: rows.size() / best_ms * 1000.
    std::printf("sql: select of %zu rows, as JSON (%zu bytes): first %.1f ms, "
                "best of 5 %.1f ms "
                "%8.0f rows/s  (sqlite3 shell %.1f ms)\n",
                rows.size(), json_bytes, first_ms, best_ms, rows.size() / best_ms * 1000,
                peer_select_ms);
}
