/*
 * Runs jobs for one database file on pooled connections, each with its own worker thread. enqueue
 * hands a free or new entry to dispatch, or queues the caller with a deadline. dispatch opens or
 * checks the connection on that worker, runs the job, then calls release, which passes the entry
 * to the next waiter, parks it idle or retires it. The timer thread in watch fails overdue
 * waiters, retires expired idle entries and closes retired ones outside the lock. m_lock guards
 * every list and count, and m_wake wakes both the timer and close.
 */
#include "services/sql/connection_pool.hpp"

#include <algorithm>
#include <future>
#include <optional>

namespace vey::services {

// m_timer is declared last, so its thread starts only after every other member exists.
connection_pool::connection_pool(std::string file, pool_limits limits, connection_settings settings)
    : m_file(std::move(file)), m_limits(limits), m_settings(settings),
      m_timer([this] { watch(); }) {}

connection_pool::~connection_pool() {
    close();
}

result<std::unique_ptr<connection_pool>> connection_pool::open(std::string file, pool_limits limits,
                                                               connection_settings settings) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<connection_pool> pool(new connection_pool(std::move(file), limits, settings));
    // The no-op job makes the first entry open its connection on its worker. release then parks
    // that entry idle, and an open failure comes back as this error.
    if (auto first = pool->run_and_wait([](sqlite_connection&) { return result<void>(); });
        !first) {
        return std::move(first).take_error();
    }
    return pool;
}

void connection_pool::submit(job work) {
    enqueue(std::move(work), {});
}

void connection_pool::enqueue(job work, std::function<void()> after) {
    entry* handed = nullptr;
    bool was_idle = false;
    bool refused = false;
    waiter request{std::move(work), std::move(after), {}};
    {
        std::lock_guard guard(m_lock);
        const auto now = clock::now();
        // A new caller takes a connection only when nobody is queued, keeping first come, first
        // served. Example: with max_connections 10 and all 10 busy, the 11th caller is queued
        // until acquire_timeout.
        if (m_closing) {
            refused = true;
        } else if (m_waiters.empty()) {
            handed = take_idle_locked(now);
            was_idle = handed != nullptr;
            if (!handed && m_entries.size() < m_limits.max_connections) {
                handed = &m_entries.emplace_back(now);
            }
        }
        if (handed) {
            ++m_busy;
        } else if (!refused) {
            request.deadline = now + m_limits.acquire_timeout;
            m_waiters.push_back(std::move(request));
        }
    }
    // The refused job runs with the error on the caller's thread, outside the lock.
    if (refused) {
        return fail(std::move(request), pool_closed_text);
    }
    // Wakes the timer so it can sleep until a new, earlier deadline.
    m_wake.notify_all();
    if (handed) {
        dispatch(handed, std::move(request), was_idle);
    }
}

// outcome and done live on this stack until answer.get() returns. That happens only after `after`
// has run, which comes after release has put the connection back. If the job never got to set
// outcome, the answer is pool_closed_text.
result<void>
connection_pool::run_and_wait(const std::function<result<void>(sqlite_connection&)>& work) {
    std::optional<result<void>> outcome;
    std::promise<result<void>> done;
    auto answer = done.get_future();
    enqueue(
        [&outcome, &work](result<sqlite_connection*> connection) {
            outcome = connection ? work(*connection.value())
                                 : result<void>(std::move(connection).take_error());
        },
        [&outcome, &done] {
            done.set_value(outcome ? std::move(*outcome) : result<void>(error{pool_closed_text}));
        });
    return answer.get();
}

// Only a connection taken from idle is checked with alive(); one handed on straight from release
// is not. A new entry has no connection yet, so it is opened here on its own worker thread, and an
// open failure is passed to the job as the error.
void connection_pool::dispatch(entry* handed, waiter request, bool was_idle) {
    handed->worker.post([this, handed, request = std::move(request), was_idle]() mutable {
        auto& connection = handed->worker.connection();
        if (connection && was_idle && !connection->alive()) {
            connection.reset();
        }
        std::optional<error> failure;
        if (!connection) {
            auto opened = sqlite_connection::open(m_file, m_settings);
            if (opened) {
                connection = std::move(opened).value();
            } else {
                failure = std::move(opened).take_error();
            }
        }
        try {
            failure ? request.work(std::move(*failure)) : request.work(connection.get());
        } catch (...) {
            // The job's reply answers by itself when dropped; the connection must still return.
        }
        // A missing connection (failed open or dropped) retires the entry, and release comes
        // before `after`, so run_and_wait returns with the connection already back.
        release(handed, !connection);
        if (request.after) {
            request.after();
        }
    });
}

// Closing, broken or too old retires the entry. If callers wait, a fresh entry replaces it, so the
// count is unchanged. Example: with max_lifetime 30 minutes, a connection returned after 31 is
// retired and the first waiter gets a new one. Otherwise the entry goes to the first waiter or
// becomes idle.
void connection_pool::release(entry* handed, bool broken) {
    entry* next = nullptr;
    waiter next_work;
    {
        std::lock_guard guard(m_lock);
        --m_busy;
        const auto now = clock::now();
        if (m_closing || broken || now - handed->created >= m_limits.max_lifetime) {
            retire_locked(handed);
            if (!m_closing && !m_waiters.empty()) {
                next = &m_entries.emplace_back(now);
            }
        } else if (!m_waiters.empty()) {
            next = handed;
        } else {
            handed->idle_since = now;
            m_idle.push_back(handed);
        }
        if (next) {
            next_work = std::move(m_waiters.front());
            m_waiters.pop_front();
            ++m_busy;
        }
    }
    // Also wakes close(), which waits for m_busy to reach zero.
    m_wake.notify_all();
    if (next) {
        dispatch(next, std::move(next_work), false);
    }
}

void connection_pool::fail(waiter request, const char* text) {
    try {
        request.work(error{text});
    } catch (...) {
    }
    if (request.after) {
        request.after();
    }
}

// Either limit is enough. Example: an entry idle 10 minutes with the default 600000 ms
// idle_timeout expires even when young.
bool connection_pool::expired_locked(const entry& candidate, clock::time_point now) const {
    return now - candidate.idle_since >= m_limits.idle_timeout ||
           now - candidate.created >= m_limits.max_lifetime;
}

// Takes the most recently returned entry first and retires every expired one met on the way.
connection_pool::entry* connection_pool::take_idle_locked(clock::time_point now) {
    while (!m_idle.empty()) {
        entry* candidate = m_idle.back();
        m_idle.pop_back();
        if (!expired_locked(*candidate, now)) {
            return candidate;
        }
        retire_locked(candidate);
    }
    return nullptr;
}

// splice moves the node without copying, so the entry's worker keeps running until the list
// holding it is cleared.
void connection_pool::retire_locked(entry* gone) {
    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), gone), m_idle.end());
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [gone](const entry& candidate) { return &candidate == gone; });
    m_retired.splice(m_retired.end(), m_entries, found);
}

// Sleeps until the earliest waiter deadline or idle or lifetime expiry, or until notified. After
// failing late waiters and closing retired entries outside the lock, it loops to recompute.
void connection_pool::watch() {
    std::unique_lock guard(m_lock);
    while (!m_stopping) {
        const auto now = clock::now();
        std::vector<waiter> late;
        while (!m_waiters.empty() && m_waiters.front().deadline <= now) {
            late.push_back(std::move(m_waiters.front()));
            m_waiters.pop_front();
        }
        for (auto* candidate : std::vector<entry*>(m_idle)) {
            if (expired_locked(*candidate, now)) {
                retire_locked(candidate);
            }
        }
        if (!late.empty() || !m_retired.empty()) {
            std::list<entry> closing;
            closing.splice(closing.end(), m_retired);
            guard.unlock();
            closing.clear(); // joins their threads, which close the connections
            for (auto& request : late) {
                fail(std::move(request), pool_timed_out_text);
            }
            guard.lock();
            continue;
        }
        auto wake = clock::time_point::max();
        if (!m_waiters.empty()) {
            wake = m_waiters.front().deadline;
        }
        for (const auto* candidate : m_idle) {
            wake = std::min({wake, candidate->idle_since + m_limits.idle_timeout,
                             candidate->created + m_limits.max_lifetime});
        }
        if (wake == clock::time_point::max()) {
            m_wake.wait(guard);
        } else {
            m_wake.wait_until(guard, wake);
        }
    }
}

// Runs once. It refuses new work and fails queued callers outside the lock, waits for running jobs
// to return their entries, then stops and joins the timer. The remaining retired and in-use lists
// are cleared last, joining their workers.
void connection_pool::close() {
    std::call_once(m_closed, [this] {
        std::deque<waiter> waiting;
        {
            std::lock_guard guard(m_lock);
            m_closing = true;
            waiting.swap(m_waiters);
            while (!m_idle.empty()) {
                retire_locked(m_idle.back());
            }
        }
        for (auto& request : waiting) {
            fail(std::move(request), pool_closed_text);
        }
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_busy == 0; });
            m_stopping = true;
        }
        m_wake.notify_all();
        m_timer.join();
        m_retired.clear();
        m_entries.clear();
    });
}

connection_pool::counts connection_pool::stats() const {
    std::lock_guard guard(m_lock);
    return {m_entries.size(), m_idle.size(), m_waiters.size()};
}

} // namespace vey::services
