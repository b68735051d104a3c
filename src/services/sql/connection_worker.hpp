#pragma once

// The thread of one pooled connection: every SQLite call of that connection runs here, in the
// order posted, so that a statement never blocks the main thread or the host's workers. The
// connection itself is opened and closed on this thread too.

#include "base/task_threads.hpp"
#include "services/sql/sqlite_connection.hpp"

#include <functional>
#include <memory>

namespace vey::services {

class connection_worker {
public:
    connection_worker() = default;
    // Runs what was posted, closes the connection on the worker's thread and joins it. Never
    // destroy a worker from its own thread.
    ~connection_worker();
    connection_worker(const connection_worker&) = delete;
    connection_worker& operator=(const connection_worker&) = delete;

    void post(std::function<void()> task) { m_thread.post(std::move(task)); }

    // The worker's connection, null until opened. Only on the worker's thread.
    std::unique_ptr<sqlite_connection>& connection() { return m_connection; }

private:
    std::unique_ptr<sqlite_connection> m_connection;
    task_threads m_thread{1, task_threads::pending::run}; // last: starts when the rest exists
};

} // namespace vey::services
