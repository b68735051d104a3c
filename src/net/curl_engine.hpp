#pragma once

// The network thread: one libcurl multi handle that runs every request of its client, so that
// neither the main loop nor the host core's workers ever wait on the network. Each service that
// talks to the network makes one engine with its own settings and reports through
// fetch_client.hpp.
//
// start, cancel and resume may be called from any thread; they queue a command and wake the
// thread, which starts on the first command. Redirects are followed by the engine, one hop at a
// time, as redirect_rules.hpp decides. Requests have no time-out unless the settings give one;
// HTTPS certificates are always verified. stop() ends every request still running (its client gets
// "request canceled") and joins the thread; a request started after it fails at once, on the
// caller's thread.

#include "net/curl_handle.hpp"
#include "net/fetch_client.hpp"
#include "net/fetch_request.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vey::net {

inline constexpr const char* request_canceled_text = "request canceled";

// "request to <url> failed: <why>"
std::string request_failed_text(std::string_view url, std::string_view why);
// "reading the response body of <url> failed: <why>"
std::string body_failed_text(std::string_view url, std::string_view why);

struct engine_settings {
    CURLSH* cookies = nullptr; // a share handle holding the cookies; null: no cookies at all
    std::string ca_file{};     // PEM certificates to trust; empty: the system's root certificates
    // libcurl's connect-to entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"; empty: none
    std::vector<std::string> connect_to{};
    std::string user_agent{}; // for requests without one; empty: none
    std::string origin{};     // the Origin header of every request; empty: none
    std::string thread_name = "vey-net";
    // Each hop fails when it has not connected (TLS included) within connect_timeout; zero: no
    // limit but the system's own.
    std::chrono::seconds connect_timeout{0};
    // Each hop fails when it receives less than a byte a second for stall_limit, waiting for the
    // response included; zero: it may wait for ever.
    std::chrono::seconds stall_limit{0};
    // True: requests offer every content encoding libcurl decodes and bodies arrive decoded.
    // False: requests ask for none (Accept-Encoding: identity) and bodies arrive as received,
    // whatever Content-Encoding the answer claims.
    bool decode_content = true;
};

class curl_fetch;

class curl_engine {
public:
    using fetch_id = std::uint64_t;

    explicit curl_engine(engine_settings settings);
    ~curl_engine();
    curl_engine(const curl_engine&) = delete;
    curl_engine& operator=(const curl_engine&) = delete;

    // The id names the request for cancel and resume. The engine keeps the client until it has
    // told it the end.
    fetch_id start(fetch_request request, std::shared_ptr<fetch_client> client);
    // Ends the request (its client gets "request canceled"); an id that has ended is ignored.
    void cancel(fetch_id id);
    // Continues a request whose client answered body_answer::pause.
    void resume(fetch_id id);
    void stop();

private:
    enum class command_kind { start, cancel, resume };
    struct command {
        command_kind kind;
        fetch_id id;
        std::unique_ptr<curl_fetch> fetch; // for start
    };

    // Takes the command unless the engine is stopping.
    bool post(command& next);
    void run();
    void apply(command& next);
    void collect_finished();
    void drop(fetch_id id);

    engine_settings m_settings;
    slist_handle m_connect_to;
    multi_handle m_multi;
    std::atomic<fetch_id> m_next_id = 1;
    // Network thread only.
    std::unordered_map<fetch_id, std::unique_ptr<curl_fetch>> m_active;

    std::mutex m_lock;
    std::deque<command> m_commands;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vey::net
