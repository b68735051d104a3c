#pragma once

// The thread of one pooled connection: every SQLite call of that connection runs here, in the
// order posted, so that a statement never blocks the main thread or the shell's workers. The
// connection itself is opened and closed on this thread too.

#include "services/sql/sqlite_connection.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vey::services {

class connection_worker {
public:
    connection_worker();
    // Runs what was posted, closes the connection on the worker's thread and joins it. Never
    // destroy a worker from its own thread.
    ~connection_worker();
    connection_worker(const connection_worker&) = delete;
    connection_worker& operator=(const connection_worker&) = delete;

    void post(std::function<void()> task);

    // The worker's connection, null until opened. Only on the worker's thread.
    std::unique_ptr<sqlite_connection>& connection() { return m_connection; }

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::unique_ptr<sqlite_connection> m_connection;
    std::thread m_thread; // last: starts when everything above exists
};

} // namespace vey::services
