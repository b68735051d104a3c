#pragma once

// The connection pool of one loaded database file.
//
// Limits (pool_limits; the defaults are the program's, tests shorten the times): at most
// `max_connections` open at once and none kept for its own sake; a caller that finds every
// connection busy waits, first come first served, at most `acquire_timeout` and then fails with
// pool_timed_out_text; a connection idle for `idle_timeout` is closed; one older than
// `max_lifetime` is closed when it comes back or while idle, and the next caller gets a new one;
// an idle connection is tested to be alive before it is handed out (and reopened when not).
//
// Threads: submit() may be called from any thread and never blocks. The job runs on the
// connection's own worker thread (or, when it fails to get one, on the thread that noticed: the
// pool's timer thread or the caller's). close() and the destructor block until running jobs
// have finished; they must not run on a connection's worker thread.

#include "base/result.hpp"
#include "services/sql/connection_worker.hpp"
#include "services/sql/sqlite_connection.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vey::services {

inline constexpr const char* pool_timed_out_text =
    "pool timed out while waiting for an open connection";
// A call that reached a pool closed by the database's close or by a later load of its URL.
inline constexpr const char* pool_closed_text = "the database was closed while the call waited";

struct pool_limits {
    std::size_t max_connections = 10;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
};

class connection_pool {
public:
    using job = std::function<void(result<sqlite_connection*>)>;

    // Opens the pool and its first connection, which then waits idle. Blocks until it is open.
    static result<std::unique_ptr<connection_pool>> open(std::string file, pool_limits limits = {},
                                                         connection_settings settings = {});
    ~connection_pool();
    connection_pool(const connection_pool&) = delete;
    connection_pool& operator=(const connection_pool&) = delete;

    // Runs `work` with a connection once one is free, or with the error.
    void submit(job work);
    // The same, waiting until the work is done and its connection is back in the pool: for
    // load, which runs on a worker of the host anyway.
    result<void> run_and_wait(const std::function<result<void>(sqlite_connection&)>& work);
    // Fails the waiting callers, lets running jobs finish and closes every connection. Later
    // submits fail with pool_closed_text.
    void close();

    struct counts {
        std::size_t open = 0; // idle or in use
        std::size_t idle = 0;
        std::size_t waiting = 0;
    };
    counts stats() const;

private:
    using clock = std::chrono::steady_clock;

    struct entry {
        explicit entry(clock::time_point now) : created(now), idle_since(now) {}
        connection_worker worker;
        clock::time_point created;
        clock::time_point idle_since;
    };
    // `after` runs once the job is done and its connection has gone back.
    struct waiter {
        job work;
        std::function<void()> after;
        clock::time_point deadline;
    };

    connection_pool(std::string file, pool_limits limits, connection_settings settings);

    void enqueue(job work, std::function<void()> after);
    void dispatch(entry* handed, waiter work, bool was_idle);
    void release(entry* handed, bool broken);
    static void fail(waiter request, const char* text);
    entry* take_idle_locked(clock::time_point now);
    void retire_locked(entry* gone);
    bool expired_locked(const entry& candidate, clock::time_point now) const;
    void watch();

    const std::string m_file;
    const pool_limits m_limits;
    const connection_settings m_settings;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::list<entry> m_entries;   // open connections, idle or in use
    std::vector<entry*> m_idle;   // most recently returned last
    std::deque<waiter> m_waiters; // first come, first served
    std::list<entry> m_retired;   // to be closed by the timer thread
    std::size_t m_busy = 0;
    bool m_closing = false;
    bool m_stopping = false;
    std::once_flag m_closed;
    std::thread m_timer; // fails late waiters, closes idle and old connections
};

} // namespace vey::services
