#pragma once

// One HTTP request and its response, from http.start until the body has been read or dropped.
//
// Threads: the page-side members (claim_send, read, abandon) may be called from any thread;
// the network members only from the engine's thread, which also runs the libcurl callbacks.
// Replies are always sent outside the transfer's lock.
//
// Life: the resource table keeps a transfer_handle under the request id until the response head
// arrives (then the request id is consumed and a body id is handed out), and under the body id
// until the end of the body has been read. Dropping a handle that was not consumed, by
// http.cancel, http.cancel-body or resources.close, abandons the transfer.

#include "bridge/call.hpp"
#include "bridge/resource_table.hpp"
#include "config/grants.hpp"
#include "services/http/curl_handle.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vey::services {

inline constexpr const char* request_canceled_text = "request canceled";
inline constexpr int max_redirects = 10;
// The body is buffered up to about this much while the page has not read it; past it the
// connection is paused until the page reads.
inline constexpr std::size_t body_buffer_limit = 4 * 1024 * 1024;

// "request to <url> failed: <why>"
std::string request_failed_text(std::string_view url, std::string_view why);
// "reading the response body of <url> failed: <why>"
std::string body_failed_text(std::string_view url, std::string_view why);
// "too many redirects (more than 10) for url: <url>"
std::string too_many_redirects_text(std::string_view url);

using header_list = std::vector<std::pair<std::string, std::string>>;

// A request as http.start admitted it.
struct request_spec {
    std::string method; // upper case for the methods that fetch normalises
    std::string url;    // the admitted URL (see url_check.hpp)
    header_list headers;
    std::optional<bridge::bytes> body;
    call_scopes scopes; // for the redirect targets
};

// What every transfer is configured with.
struct transfer_settings {
    CURLSH* cookies = nullptr;
    std::string ca_file; // empty: the system's root certificates
    std::string user_agent;
    std::string origin;
};

// Statuses whose responses never have a body.
bool is_bodyless_status(long status);

class transfer_handle;

// Which resource ids are the HTTP service's, so that an id naming another service's object is
// never taken for one of ours. Thread-safe.
class http_resources {
public:
    enum class kind { request, body };

    explicit http_resources(bridge::resource_table& table) : m_table(table) {}

    std::uint32_t add(std::shared_ptr<transfer_handle> handle, kind role);
    std::shared_ptr<transfer_handle> find(std::uint32_t rid, kind role);
    std::shared_ptr<transfer_handle> take(std::uint32_t rid, kind role);
    void forget(std::uint32_t rid);

private:
    bool owns(std::uint32_t rid, kind role);

    bridge::resource_table& m_table;
    std::mutex m_lock;
    std::unordered_map<std::uint32_t, kind> m_roles;
};

class transfer_engine;

class transfer : public std::enable_shared_from_this<transfer> {
public:
    transfer(request_spec spec, std::shared_ptr<http_resources> resources,
             std::weak_ptr<transfer_engine> engine);
    ~transfer();
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

    // Page side. claim_send is false, and leaves the reply alone, when the request was already
    // sent or abandoned.
    bool claim_send(bridge::reply& reply, std::uint32_t request_rid);
    // Answers the buffered bytes followed by one byte: 1 when the body ends there, else 0.
    void read(bridge::reply reply);
    void abandon();

    // Network side.
    bool abandoned();
    CURL* begin(const transfer_settings& settings);
    enum class step { finished, again };
    step finish_hop(CURLcode code, const transfer_settings& settings);
    void resume_network();
    // Fails whoever still waits and frees the libcurl handles.
    void shut_down(const std::string& why);
    void release_network();

private:
    enum class mode { head, discard, body };

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t header_line(std::string_view line);
    std::size_t body_bytes(const char* data, std::size_t size);
    bool end_of_head();
    void deliver_head(bool bodyless);
    void fail_send(const std::string& why);
    void end_body(std::optional<std::string> failure);
    void set_up_easy(const transfer_settings& settings);
    void set_method();
    void set_headers(const transfer_settings& settings);
    step redirect(const transfer_settings& settings);

    // Under m_lock: a reader's answer, when one can be given now.
    std::optional<bridge::answer> next_chunk_locked(bool& final);
    void serve_readers(std::unique_lock<std::mutex>& lock);
    void consume(std::uint32_t rid, http_resources::kind role);

    // Fixed after construction, or touched by the network thread only.
    request_spec m_spec;
    std::shared_ptr<http_resources> m_resources;
    std::weak_ptr<transfer_engine> m_engine;
    easy_handle m_easy;
    slist_handle m_header_list;
    std::array<char, CURL_ERROR_SIZE> m_error{};
    int m_redirects = 0;
    mode m_mode = mode::head;
    long m_status = 0;
    std::string m_status_text;
    header_list m_response_headers;
    std::optional<std::string> m_location; // of a redirect to follow

    // Shared with the page side, under m_lock.
    std::mutex m_lock;
    bool m_sent = false;
    bool m_abandoned = false;
    bool m_head_done = false;
    bool m_body_done = false;
    bool m_paused = false;
    bool m_read_done = false;
    std::optional<std::string> m_failure;
    std::optional<bridge::reply> m_head_reply;
    std::uint32_t m_request_rid = 0;
    std::uint32_t m_body_rid = 0;
    bridge::bytes m_buffer;
    std::deque<bridge::reply> m_readers;
};

// What the resource table keeps for a request id or a body id.
class transfer_handle {
public:
    transfer_handle(std::shared_ptr<transfer> target, std::shared_ptr<http_resources> owner)
        : m_target(std::move(target)), m_owner(std::move(owner)) {}
    ~transfer_handle();
    transfer_handle(const transfer_handle&) = delete;
    transfer_handle& operator=(const transfer_handle&) = delete;

    const std::shared_ptr<transfer>& target() const { return m_target; }
    // The id was consumed: dropping the handle now leaves the transfer alone.
    void release() { m_released = true; }
    void set_rid(std::uint32_t rid) { m_rid = rid; }

private:
    std::shared_ptr<transfer> m_target;
    std::shared_ptr<http_resources> m_owner;
    std::uint32_t m_rid = 0;
    std::atomic<bool> m_released = false;
};

} // namespace vey::services
