/*
 * Serves the sql operations over a map from URL to connection pool, guarded by m_lock. attach
 * registers load and close, which read the db argument on the calling thread and run the blocking
 * load or close on a host worker. It also registers select and execute, which go through statement
 * to the pool's submit. load is serialised by m_load_lock: it opens a new pool, runs the URL's
 * registered migrations through migrate, and only then publishes the pool, closing any pool it
 * replaces. exit marks the service exited, so a load that finishes later publishes nothing.
 */
#include "services/sql/sql_service.hpp"

#include "bridge/arguments.hpp"

#include "services/sql/database_location.hpp"
#include "services/sql/migrator.hpp"

namespace vey::services {

namespace {

// A missing or null "values" becomes an empty array, so a statement without placeholders needs no
// argument; any other non-array fails.
result<nlohmann::json> values_argument(const bridge::call& call, const char* command) {
    const auto found = call.args().find("values");
    if (found == call.args().end() || found->is_null()) {
        return nlohmann::json::array();
    }
    if (!found->is_array()) {
        return error{bridge::invalid_args_text("values", command, bridge::expected_list)};
    }
    return *found;
}

// Answered as a two-element array, rows affected first.
nlohmann::json outcome_json(const execute_outcome& outcome) {
    return nlohmann::json::array({outcome.rows_affected, outcome.last_insert_id});
}

} // namespace

std::string not_loaded_text(const std::string& url) {
    return "database " + url + " not loaded";
}

sql_service::sql_service(migration_list migrations, sql_settings settings)
    : m_settings(std::move(settings)), m_migrations(std::move(migrations)) {}

// exit can run twice: the second call swaps out an already empty map and closes nothing.
sql_service::~sql_service() {
    exit();
}

// load reads m_data_folder and the handlers use m_host, so attach must run before any call
// arrives. Each handler captures this, so the service must outlive the operation table.
void sql_service::attach(bridge::service_host& host, bridge::operation_table& operations) {
    m_host = &host;
    m_data_folder = host.settings().data_folder;
    operations.add("sql", "load", [this](bridge::call call, bridge::reply reply) {
        auto url = bridge::text_argument(call.args(), "db", "load");
        if (!url) {
            return reply.fail(url.error_text());
        }
        // The reply is copied into the worker task and answered there once load returns.
        m_host->run_on_worker([this, url = std::move(url).value(), reply]() mutable {
            auto loaded = load(url);
            loaded ? reply.ok(loaded.value()) : reply.fail(loaded.error_text());
        });
    });
    operations.add("sql", "select", [this](bridge::call call, bridge::reply reply) {
        statement(std::move(call), std::move(reply), true);
    });
    operations.add("sql", "execute", [this](bridge::call call, bridge::reply reply) {
        statement(std::move(call), std::move(reply), false);
    });
    operations.add("sql", "close", [this](bridge::call call, bridge::reply reply) {
        auto url = bridge::text_argument(call.args(), "db", "close");
        if (!url) {
            return reply.fail(url.error_text());
        }
        m_host->run_on_worker([this, url = std::move(url).value(), reply]() mutable {
            auto closed = close(url);
            closed ? reply.ok() : reply.fail(closed.error_text());
        });
    });
}

// When several arguments are bad, only the first in the order db, query, values is reported.
void sql_service::statement(bridge::call call, bridge::reply reply, bool rows) {
    const char* command = rows ? "select" : "execute";
    auto url = bridge::text_argument(call.args(), "db", command);
    auto query = bridge::text_argument(call.args(), "query", command);
    auto values = values_argument(call, command);
    if (!url || !query || !values) {
        return reply.fail(!url     ? url.error_text()
                          : !query ? query.error_text()
                                   : values.error_text());
    }
    // find hands back its own shared_ptr, so the pool object outlives a close that runs at the
    // same time.
    const auto pool = find(url.value());
    if (!pool) {
        return reply.fail(not_loaded_text(url.value()));
    }
    // The callback gets either a connection or the pool's error, such as its time-out, and answers
    // the reply from the connection's thread.
    pool->submit([query = std::move(query).value(), values = std::move(values).value(), reply,
                  rows](result<sqlite_connection*> connection) mutable {
        if (!connection) {
            return reply.fail(connection.error_text());
        }
        if (rows) {
            auto found = connection.value()->select(query, values);
            return found ? reply.ok(std::move(found).value()) : reply.fail(found.error_text());
        }
        const auto done = connection.value()->execute(query, values);
        done ? reply.ok(outcome_json(done.value())) : reply.fail(done.error_text());
    });
}

std::shared_ptr<connection_pool> sql_service::find(const std::string& url) const {
    std::lock_guard guard(m_lock);
    const auto found = m_pools.find(url);
    return found == m_pools.end() ? nullptr : found->second;
}

// The migrations are taken out of the map before they run, so after a successful load a later load
// of the same URL finds none and runs nothing. A URL with no registration succeeds at once. On
// failure the list is put back for the next load to retry; m_load_lock keeps another load from
// registering the URL in between.
result<void> sql_service::migrate(const std::string& url, connection_pool& pool) {
    std::vector<schema_migration> registered;
    {
        std::lock_guard guard(m_lock);
        const auto found = m_migrations.find(url);
        if (found == m_migrations.end()) {
            return {};
        }
        registered = std::move(found->second);
        m_migrations.erase(found);
    }
    auto applied = pool.run_and_wait([&registered](sqlite_connection& connection) {
        return apply_migrations(connection, registered);
    });
    if (!applied) {
        std::lock_guard guard(m_lock);
        m_migrations.emplace(url, std::move(registered));
    }
    return applied;
}

// The steps run in this order, and a failure at any of them returns before m_pools is touched, so
// an earlier pool for the URL stays in use.
result<std::string> sql_service::load(const std::string& url) {
    const std::lock_guard serial(m_load_lock);
    auto name = database_name(url);
    if (!name) {
        return std::move(name).take_error();
    }
    if (m_data_folder.empty()) {
        return error{no_data_folder_text};
    }
    if (auto made = make_folder(m_data_folder); !made) {
        return std::move(made).take_error();
    }
    const auto file = m_data_folder / name.value();
    if (auto created = create_database_file(file); !created) {
        return std::move(created).take_error();
    }
    auto opened = connection_pool::open(file.string(), m_settings.pool, m_settings.connection);
    if (!opened) {
        return std::move(opened).take_error();
    }
    std::shared_ptr<connection_pool> pool = std::move(opened).value();
    if (auto migrated = migrate(url, *pool); !migrated) {
        return std::move(migrated).take_error();
    }
    std::shared_ptr<connection_pool> replaced;
    {
        std::lock_guard guard(m_lock);
        // A load that finishes after exit drops its new pool and reports the URL as not loaded.
        if (m_exited) {
            return error{not_loaded_text(url)};
        }
        // The old pool is swapped out under the lock but closed after it is released, so a slow
        // close does not hold m_lock.
        replaced = std::exchange(m_pools[url], pool);
    }
    if (replaced) {
        replaced->close();
    }
    return url;
}

// An unknown URL, including one already closed, fails with the not-loaded text. As in load, the
// pool is closed outside the lock.
result<void> sql_service::close(const std::string& url) {
    std::shared_ptr<connection_pool> pool;
    {
        std::lock_guard guard(m_lock);
        const auto found = m_pools.find(url);
        if (found == m_pools.end()) {
            return error{not_loaded_text(url)};
        }
        pool = std::move(found->second);
        m_pools.erase(found);
    }
    pool->close();
    return {};
}

// The swap empties m_pools under the lock and sets m_exited together with it. Each pool is closed
// after the lock is released.
void sql_service::exit() {
    std::map<std::string, std::shared_ptr<connection_pool>> pools;
    {
        std::lock_guard guard(m_lock);
        m_exited = true;
        pools.swap(m_pools);
    }
    for (auto& [url, pool] : pools) {
        pool->close();
    }
}

} // namespace vey::services
