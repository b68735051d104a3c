#pragma once

// The SQL service: the library's SQLite databases, opened by URL.
//
// sql.load {db}: checks the URL, creates the data folder and (in WAL mode) a missing file, opens
//   a fresh pool in place of any earlier one for that URL and answers the URL. The first load of
//   a URL in a run applies the migrations registered for it; a load whose migrations fail keeps
//   no pool and leaves them registered, so the next load tries them again.
// sql.select {db, query, values}: answers the result rows as objects keyed by column name.
// sql.execute {db, query, values}: answers [rows changed, last inserted row id].
// sql.close {db}: closes that database's pool; answers null.
// Placeholders, values and columns: value_binding.hpp. No call opens a transaction. The page's
// SQL reaches only the loaded file: what a connection refuses is in connection_guard.hpp.
//
// Threads: calls arrive on the main thread. load and close run on a worker of the host; select and
// execute wait for a pooled connection without blocking any thread and run on that connection's
// own thread. The exit step closes every pool, waiting for the statements still running.
//
// Errors: "invalid connection url: <url>", "database <url> not loaded", the migration refusals
// of migrator.hpp, pool_timed_out_text, and SQLite's errors as
// "error returned from database: (code: N) message".

#include "bridge/service.hpp"
#include "services/sql/connection_pool.hpp"
#include "services/sql/library_migration.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vey::services {

// "database <url> not loaded"
std::string not_loaded_text(const std::string& url);

struct sql_settings {
    pool_limits pool;
    connection_settings connection;
};

// When the user has no home folder, so that there is no data folder for the database names.
inline constexpr const char* no_data_folder_text =
    "failed to resolve the data folder: no home folder";

class sql_service : public bridge::service {
public:
    explicit sql_service(migration_list migrations, sql_settings settings = {});
    ~sql_service() override;

    std::string_view name() const override { return "sql"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;
    void exit() override;

    // The blocking halves of load and close, as the worker thread runs them.
    result<std::string> load(const std::string& url);
    result<void> close(const std::string& url);

private:
    void statement(bridge::call call, bridge::reply reply, bool rows);
    std::shared_ptr<connection_pool> find(const std::string& url) const;
    result<void> migrate(const std::string& url, connection_pool& pool);

    sql_settings m_settings;
    bridge::service_host* m_host = nullptr;
    std::filesystem::path m_data_folder; // database names are relative to it

    std::mutex m_load_lock; // one load at a time: the migrations must not run twice at once
    mutable std::mutex m_lock;
    migration_list m_migrations;
    std::map<std::string, std::shared_ptr<connection_pool>> m_pools;
    bool m_exited = false;
};

} // namespace vey::services
