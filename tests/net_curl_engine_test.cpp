// The network engine with a client of its own (not the page's): the engine's settings, body
// back-pressure through the client, and the end every client is told.

#include "http_test_support.hpp"
#include "net/curl_engine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>

namespace vey::net {
namespace {

using namespace testing_support;
using testing::StartsWith;

// Writes down what the engine tells it. With `pause_first`, the first bytes offered are not
// taken, as a client whose buffer is full would answer.
class recording_client : public fetch_client {
public:
    // Only the constructor sets m_pause_next, so a client pauses at most once in its life.
    explicit recording_client(bool pause_first = false) : m_pause_next(pause_first) {}

    void on_head(const response_head& head, const std::string& url) override {
        std::lock_guard guard(m_lock);
        m_head = head;
        m_url = url;
        m_events.push_back("head");
        // Notifying while the lock is held wakes any wait_for blocked on m_changed, which then
        // re-checks its predicate against the new event.
        m_changed.notify_all();
    }
    body_answer on_body(std::span<const std::uint8_t> bytes) override {
        std::lock_guard guard(m_lock);
        // std::exchange reads the flag and clears it in one step: with pause_first true, the first
        // call logs "paused" and returns pause, and every later call falls through and takes its
        // bytes.
        if (std::exchange(m_pause_next, false)) {
            m_events.push_back("paused");
            m_changed.notify_all();
            return body_answer::pause;
        }
        // Paused bytes are never appended here, so a body that comes out whole proves the engine
        // offered them again.
        m_body.append(bytes.begin(), bytes.end());
        return body_answer::take;
    }
    void on_finished() override { end("finished"); }
    void on_failed(const std::string& why) override { end("failed: " + why); }

    // Waits until `event` has been written down; false after 10 s.
    bool wait_for(const std::string& event) {
        std::unique_lock lock(m_lock);
        // The predicate is re-checked on each wake-up. "end" is never pushed as an event itself;
        // it matches once end() has set m_ended, whichever of "finished" or "failed: …" was
        // recorded.
        return m_changed.wait_for(lock, 10s, [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end() ||
                   (event == "end" && m_ended);
        });
    }

    std::vector<std::string> events() {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    std::string body() {
        std::lock_guard guard(m_lock);
        return m_body;
    }
    response_head head() {
        std::lock_guard guard(m_lock);
        return m_head;
    }
    std::string url() {
        std::lock_guard guard(m_lock);
        return m_url;
    }

private:
    // on_finished and on_failed both come through here, so each outcome both logs its own text and
    // satisfies wait_for("end").
    void end(const std::string& event) {
        std::lock_guard guard(m_lock);
        m_events.push_back(event);
        m_ended = true;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_pause_next;
    bool m_ended = false;
    std::vector<std::string> m_events;
    response_head m_head;
    std::string m_url;
    std::string m_body;
};

class CurlEngine : public testing::Test {
protected:
    CurlEngine() {
        server.routes().Get("/login", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_header("Set-Cookie", "session=1");
            reply.set_redirect("/echo");
        });
        server.routes().Get("/echo", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content("cookie=" + request.get_header_value("Cookie") +
                                  " origin=" + request.get_header_value("Origin") +
                                  " agent=" + request.get_header_value("User-Agent"),
                              "text/plain");
        });
        server.routes().Get("/big", [](const httplib::Request&, httplib::Response& reply) {
            // A body of 1,048,576 bytes of 'b', which the back-pressure test compares whole after
            // resuming.
            reply.set_content(std::string(1024 * 1024, 'b'), "application/octet-stream");
        });
        // The handler blocks on stall_gate, so a /stall request can only end through cancel or
        // stop while the test runs.
        server.routes().Get("/stall", [this](const httplib::Request&, httplib::Response& reply) {
            stall_gate.wait();
            reply.set_content("late", "text/plain");
        });
        server.start();
    }
    // The destructor body runs before the members are destroyed, and server, declared after
    // stall_gate, is destroyed first, so the gate is opened before the server shuts with /stall
    // handlers still waiting in it.
    ~CurlEngine() override { stall_gate.open(); }

    fetch_request get(const std::string& path) {
        return {"GET", server.url(path), {}, std::nullopt, {}};
    }

    gate stall_gate;
    local_server server;
};

// A client such as the updater: its own User-Agent, no Origin, and no cookies unless it asks.
TEST_F(CurlEngine, SendsWhatItsSettingsSayAcrossARedirect) {
    const share_handle cookies(curl_share_init());
    curl_share_setopt(cookies.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // The first pass has no share, so the session cookie set by /login is not sent on to /echo and
    // the body reads "cookie="; the second pass shares cookies and reads "cookie=session=1".
    for (CURLSH* share : {static_cast<CURLSH*>(nullptr), cookies.get()}) {
        // The fourth setting is what /echo reports as the User-Agent.
        curl_engine engine({share, "", {}, "vey-updater/1", "", "vey-test"});
        const auto client = std::make_shared<recording_client>();
        engine.start(get("/login"), client);
        ASSERT_TRUE(client->wait_for("end"));
        EXPECT_EQ(client->events(), (std::vector<std::string>{"head", "finished"}));
        EXPECT_EQ(client->head().status, 200);
        EXPECT_EQ(client->url(), server.url("/echo"));
        EXPECT_EQ(client->body(), std::string(share ? "cookie=session=1" : "cookie=") +
                                      " origin= agent=vey-updater/1");
    }
}

TEST_F(CurlEngine, OffersPausedBytesAgainOnlyAfterResume) {
    curl_engine engine({});
    const auto client = std::make_shared<recording_client>(true);
    const auto id = engine.start(get("/big"), client);
    ASSERT_TRUE(client->wait_for("paused"));
    // This gives the engine 100 ms in which it could wrongly offer the bytes again before resume;
    // the body is still empty afterwards.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client->body(), "");
    EXPECT_EQ(client->events(), (std::vector<std::string>{"head", "paused"}));
    engine.resume(id);
    ASSERT_TRUE(client->wait_for("end"));
    EXPECT_EQ(client->events().back(), "finished");
    EXPECT_EQ(client->body(), std::string(1024 * 1024, 'b'));
}

TEST_F(CurlEngine, TellsEveryClientTheEndWhenCanceledOrStopped) {
    curl_engine engine({});
    const auto canceled = std::make_shared<recording_client>();
    const auto stopped = std::make_shared<recording_client>();
    // The end can only come from cancel, because /stall does not answer while the gate is shut.
    engine.cancel(engine.start(get("/stall"), canceled));
    engine.start(get("/stall"), stopped);
    ASSERT_TRUE(canceled->wait_for("end"));
    EXPECT_EQ(canceled->events(), std::vector<std::string>{"failed: request canceled"});
    engine.stop();
    // This is checked without waiting, so stop must have told the client its end before it
    // returned.
    EXPECT_EQ(stopped->events(), std::vector<std::string>{"failed: request canceled"});

    // After stop, on the caller's thread before start returns.
    const auto late = std::make_shared<recording_client>();
    engine.start(get("/echo"), late);
    // This too is checked at once, because a start after stop fails on the calling thread.
    EXPECT_EQ(late->events(), std::vector<std::string>{"failed: request canceled"});
}

TEST_F(CurlEngine, ReportsARefusedRedirectWithTheChecksText) {
    curl_engine engine({});
    auto request = get("/login");
    // The redirect from /login to /echo is put to this check with its target URL, and the error's
    // text becomes the failure reason.
    request.check_target = [](const std::string& url) -> result<std::string> {
        return error{"not for this client: " + url};
    };
    const auto client = std::make_shared<recording_client>();
    engine.start(std::move(request), client);
    ASSERT_TRUE(client->wait_for("end"));
    EXPECT_EQ(client->events(),
              std::vector<std::string>{"failed: not for this client: " + server.url("/echo")});
}

} // namespace
} // namespace vey::net
