/*
 * Tests the SQL connection pool on a real database file made in a temporary folder. It checks how
 * many connections the pool opens, how it queues, times out and orders callers, and when it closes
 * idle, old or all connections. A gate keeps a submitted job on its connection until the test
 * opens it, so the pool's stats can be read while connections are busy. Jobs run on the pool's own
 * threads, so eventually polls a condition instead of reading it once. The fixture creates the
 * file in SetUp, before any test opens a pool on it.
 */
#include "services/sql/connection_pool.hpp"
#include "services/sql/database_location.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace vey::services {
namespace {

using namespace std::chrono_literals;
using testing_support::temp_folder;

// Holds jobs until opened.
class gate {
public:
    // The flag is set under the lock and the notify comes after the lock is released. A waiter
    // checks the flag under the same lock, so it either sees true or is already waiting when
    // woken, and no wake-up is lost.
    void open() {
        {
            std::lock_guard guard(m_lock);
            m_open = true;
        }
        m_wake.notify_all();
    }
    void wait() {
        std::unique_lock guard(m_lock);
        // The predicate is checked again after every wake-up, spurious ones included; once opened,
        // a gate stays open and later waits return at once.
        m_wake.wait(guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_open = false;
};

// Checks holds first, then the deadline, then sleeps 2 ms. A condition already true returns true
// at once, and one that never holds returns false after about the limit, 3 s by default.
template <class Predicate> bool eventually(Predicate holds, std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class ConnectionPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(create_database_file(file)); }

    // A failed open is recorded as a non-fatal failure with the pool's error text, and the method
    // answers nullptr.
    std::unique_ptr<connection_pool> open(pool_limits limits) {
        auto pool = connection_pool::open(file, limits);
        EXPECT_TRUE(pool) << pool.error_text();
        return pool ? std::move(pool).value() : nullptr;
    }

    temp_folder folder;
    // Built from folder, which is declared first and so is constructed first.
    std::string file = folder / "pool.db";
};

TEST_F(ConnectionPool, OpensOneConnectionThatWaitsIdle) {
    const auto pool = open({});
    // With default limits, one connection is opened at once and must reach idle without any job.
    EXPECT_TRUE(eventually([&] { return pool->stats().idle == 1; }));
    EXPECT_EQ(pool->stats().open, 1u);
}

TEST_F(ConnectionPool, TheEleventhCallWaitsAndWaitersAreServedInArrivalOrder) {
    const auto pool = open({});
    // Ten gates, one per job: ten held jobs take every connection the default limits allow, as the
    // open count of 10 below shows, so later callers must wait.
    gate held[10];
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0;
    for (auto& hold : held) {
        pool->submit([&](result<sqlite_connection*> connection) {
            ASSERT_TRUE(connection);
            {
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            ++running;
            hold.wait();
        });
    }
    ASSERT_TRUE(eventually([&] { return running == 10; }));
    std::vector<int> served;
    for (int caller = 11; caller <= 13; ++caller) {
        // caller is copied into each job, since the loop variable changes.
        pool->submit([&, caller](result<sqlite_connection*> connection) {
            ASSERT_TRUE(connection);
            std::lock_guard guard(lock);
            served.push_back(caller);
        });
    }
    // A fixed pause lets the three jobs reach the queue; the checks below then show they are
    // waiting and none has run.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(pool->stats().open, 10u);
    EXPECT_EQ(pool->stats().waiting, 3u);
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(served.empty());
        EXPECT_EQ(threads.size(), 10u) << "each connection has a thread of its own";
        EXPECT_FALSE(threads.count(std::this_thread::get_id()));
    }
    // Freeing one connection is enough for all three waiters, since each returns at once and hands
    // the connection on. served reads 11, 12, 13 only if they are served in arrival order.
    held[3].open();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return served.size() == 3;
    }));
    EXPECT_EQ(served, (std::vector<int>{11, 12, 13}));
    // Every gate must be opened before the test ends, or the jobs still waiting on them would hold
    // the pool's threads while the gates are destroyed.
    for (auto& hold : held) {
        hold.open();
    }
}

TEST_F(ConnectionPool, ACallThatFindsNoFreeConnectionInTimeFails) {
    // One connection, held below, and a 100 ms acquire timeout. The second job's callback still
    // runs, but with a failed result instead of a connection.
    const auto pool = open({.max_connections = 1, .acquire_timeout = 100ms});
    gate hold;
    pool->submit([&](result<sqlite_connection*>) { hold.wait(); });

    std::promise<std::string> outcome;
    const auto asked = std::chrono::steady_clock::now();
    pool->submit([&](result<sqlite_connection*> connection) {
        outcome.set_value(connection ? "connected" : connection.error_text());
    });
    EXPECT_EQ(outcome.get_future().get(), pool_timed_out_text);
    // The failure comes no earlier than the timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 100ms);

    hold.open();
    EXPECT_TRUE(pool->run_and_wait([](sqlite_connection&) { return result<void>(); }))
        << "the pool serves again once its connection is back";
}

TEST_F(ConnectionPool, ClosesConnectionsThatStayIdle) {
    const auto pool = open({.idle_timeout = 100ms});
    gate hold;
    std::atomic<int> running = 0;
    for (int i = 0; i < 3; ++i) {
        pool->submit([&](result<sqlite_connection*>) {
            ++running;
            hold.wait();
        });
    }
    ASSERT_TRUE(eventually([&] { return running == 3; }));
    EXPECT_EQ(pool->stats().open, 3u);
    hold.open();
    // With a 100 ms idle timeout all three close, none kept as a minimum, and the next call opens
    // one again.
    EXPECT_TRUE(eventually([&] { return pool->stats().open == 0; }));
    EXPECT_TRUE(pool->run_and_wait([](sqlite_connection& connection) {
        return connection.run_batch("SELECT 1");
    })) << "a connection is opened again on demand";
}

// A temporary table lives as long as its connection, so it tells a new connection from an old.
result<void> mark(sqlite_connection& connection) {
    // Fails if this connection already made the table, since there is no IF NOT EXISTS.
    return connection.run_batch("CREATE TEMP TABLE marker (x)");
}
result<void> marked(sqlite_connection& connection) {
    // Succeeds only on a connection that ran mark; on any other connection the table is missing
    // and the select fails.
    return connection.run_batch("SELECT * FROM temp.marker");
}

TEST_F(ConnectionPool, ReplacesAConnectionOlderThanItsLifetime) {
    const auto pool = open({.max_lifetime = 300ms});
    ASSERT_TRUE(pool->run_and_wait(mark));
    EXPECT_TRUE(pool->run_and_wait(marked)) << "an idle connection is used again";
    // 350 ms is past the 300 ms lifetime, so the next call gets a fresh connection on which the
    // marker table does not exist.
    std::this_thread::sleep_for(350ms);
    EXPECT_FALSE(pool->run_and_wait(marked)) << "the old connection was replaced";
    // At most one connection: the expired one is not left open beside its replacement.
    EXPECT_LE(pool->stats().open, 1u);
}

TEST_F(ConnectionPool, CloseFailsWaitingCallersAndWaitsForRunningOnes) {
    auto pool = open({.max_connections = 1});
    gate hold;
    std::atomic<bool> finished = false;
    pool->submit([&](result<sqlite_connection*>) {
        hold.wait();
        finished = true;
    });
    std::promise<std::string> waiting;
    pool->submit([&](result<sqlite_connection*> connection) {
        waiting.set_value(connection ? "connected" : connection.error_text());
    });
    // close runs on its own thread because it blocks until the held job ends, and only this thread
    // opens the gate; calling close here would never return.
    std::thread closer([&] { pool->close(); });
    EXPECT_EQ(waiting.get_future().get(), pool_closed_text);
    // The waiting caller is failed while the running job is still held.
    EXPECT_FALSE(finished);
    hold.open();
    closer.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(pool->stats().open, 0u);
    // Once closed, the pool refuses new calls with the same text.
    auto late = pool->run_and_wait([](sqlite_connection&) { return result<void>(); });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error_text(), pool_closed_text);
}

TEST_F(ConnectionPool, OpeningFailsWhenTheFirstConnectionCannotOpen) {
    // Only pool.db exists in the folder. Opening needs a first connection, so a missing file fails
    // the whole open with SQLite's error text.
    auto pool = connection_pool::open(folder / "missing.db");
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error_text(),
              "error returned from database: (code: 14) unable to open database file");
}

} // namespace
} // namespace vey::services
