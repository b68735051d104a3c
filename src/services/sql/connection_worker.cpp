#include "services/sql/connection_worker.hpp"

namespace vey::services {

connection_worker::connection_worker() : m_thread([this] { work(); }) {}

connection_worker::~connection_worker() {
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void connection_worker::post(std::function<void()> task) {
    // Notified under the lock: the task may end in this worker's destruction on another thread,
    // which must not overtake the notification.
    std::lock_guard guard(m_lock);
    m_tasks.push_back(std::move(task));
    m_wake.notify_one();
}

void connection_worker::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) {
                break;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
    m_connection.reset();
}

} // namespace vey::services
