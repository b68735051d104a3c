#pragma once

// One request of the page and its response, from http.start until the body has been read or
// dropped: the page-facing client of the network engine (net/curl_engine.hpp).
//
// Threads: the page-side members (claim_send, read, abandon) may be called from any thread; the
// fetch_client members come from the engine's thread. Replies are always sent outside the
// transfer's lock.
//
// Ids (http_resources.hpp): the request id is consumed when the response head arrives (the
// answer names a new body id) or the request fails; the body id when the end of the body has
// been read. Abandoning (a dropped id) fails whoever waits with "request canceled" and cancels
// the network request.

#include "bridge/call.hpp"
#include "net/curl_engine.hpp"
#include "services/http/body_queue.hpp"
#include "services/http/http_resources.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vey::services {

class transfer : public net::fetch_client, public std::enable_shared_from_this<transfer> {
public:
    transfer(net::fetch_request request, std::shared_ptr<http_resources> resources,
             std::weak_ptr<net::curl_engine> engine);
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;

    // Page side. claim_send is false, and leaves the reply alone, when the request was already
    // sent or abandoned.
    bool claim_send(bridge::reply& reply, std::uint32_t request_rid);
    // Answers as body_queue.hpp says, when there is something to answer.
    void read(bridge::reply reply);
    void abandon();

    // Network side.
    void on_head(const net::response_head& head, const std::string& url) override;
    net::body_answer on_body(std::span<const std::uint8_t> bytes) override;
    void on_finished() override;
    void on_failed(const std::string& why) override;

private:
    void fail_send(const std::string& why);
    void end_body(std::optional<std::string> failure);
    // Under m_lock: answers the waiting readers that can be answered now.
    void serve_readers(std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<http_resources> m_resources;
    const std::weak_ptr<net::curl_engine> m_engine;

    std::mutex m_lock;
    net::fetch_request m_request; // handed to the engine by claim_send
    bool m_sent = false;
    bool m_abandoned = false;
    bool m_paused = false;        // the engine waits for a read before it offers more
    bool m_resume_wanted = false; // a read came before the engine's id was known
    std::optional<net::curl_engine::fetch_id> m_fetch;
    std::optional<bridge::reply> m_head_reply;
    std::uint32_t m_request_rid = 0;
    std::uint32_t m_body_rid = 0;
    body_queue m_body;
    std::deque<bridge::reply> m_readers;
};

} // namespace vey::services
