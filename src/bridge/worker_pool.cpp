/*
 * Runs posted tasks on a fixed set of threads that share one deque under one lock. post wakes one
 * thread; stop wakes all of them, drops the queued tasks and joins the threads.
 */
#include "bridge/worker_pool.hpp"

namespace vey::bridge {

worker_pool::worker_pool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

worker_pool::~worker_pool() {
    stop();
}

void worker_pool::post(std::function<void()> task) {
    {
        std::lock_guard guard(m_lock);
        // Once stopping, posted tasks are discarded without running.
        if (m_stopping) {
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void worker_pool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        // Queued tasks are moved out here and destroyed when stop returns, outside the lock.
        dropped.swap(m_tasks);
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void worker_pool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            // Stopping wins over a nonempty queue, so a woken thread exits without taking more
            // work.
            m_wake.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace vey::bridge
