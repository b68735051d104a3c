/*
 * Worker threads wait on one condition variable and take tasks from the front of a shared deque
 * under one mutex. stop() sets the stopping flag, empties the queue when told to drop, wakes every
 * worker and joins them.
 */
#include "base/task_threads.hpp"

namespace vey {

task_threads::task_threads(unsigned threads, pending at_stop) : m_at_stop(at_stop) {
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

task_threads::~task_threads() {
    stop();
}

void task_threads::post(std::function<void()> task) {
    std::lock_guard guard(m_lock);
    if (m_stopping) {
        return;
    }
    m_tasks.push_back(std::move(task));
    m_wake.notify_one();
}

void task_threads::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        if (m_at_stop == pending::drop) {
            // Dropped tasks are destroyed only as stop() returns, after the join and outside the
            // lock, so a task's destructor that posts cannot deadlock on m_lock.
            dropped.swap(m_tasks);
        }
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        // joinable() is false after the first join, so a repeated stop(), such as the destructor's
        // after an explicit one, does nothing.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void task_threads::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
            // The queue is empty here only when stopping, so a worker leaves only once no task is
            // left; with pending::run the queue is drained first.
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace vey
