#pragma once

// A queue of tasks and the threads that run them, in the order posted. With one thread the tasks
// also run one after another, which is what a connection that must stay on one thread needs;
// with several they start in order and run side by side.
//
// Threads: post() and stop() may be called from any thread but the workers' own (stop() and the
// destructor join them). A task may end in the destruction of the object that owns this queue on
// another thread: post() notifies under the lock so that the destruction cannot overtake it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vey {

class task_threads {
public:
    // What stop() does with tasks that have not started yet.
    enum class pending { drop, run };

    explicit task_threads(unsigned threads, pending at_stop = pending::drop);
    // Stops as the constructor said.
    ~task_threads();
    task_threads(const task_threads&) = delete;
    task_threads& operator=(const task_threads&) = delete;

    // Ignored once stopping.
    void post(std::function<void()> task);
    // Lets running tasks finish, runs or drops the rest, and joins the threads; later calls do
    // nothing.
    void stop();

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    pending m_at_stop;
    bool m_stopping = false;
    std::vector<std::thread> m_threads; // last: they start when everything above exists
};

} // namespace vey
