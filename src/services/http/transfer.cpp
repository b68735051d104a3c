/*
 * Carries one request through its life under m_lock. claim_send moves the request to the engine
 * once, on_head answers the waiting send and swaps the request id for a body id, on_body feeds
 * body_queue, and serve_readers answers queued reads. abandon or on_failed then fail whoever still
 * waits. Each reply and each engine call is made after the lock is released, with the values it
 * needs copied out first.
 */
#include "services/http/transfer.hpp"

namespace vey::services {

using net::request_canceled_text;

transfer::transfer(net::fetch_request request, std::shared_ptr<http_resources> resources,
                   std::weak_ptr<net::curl_engine> engine)
    : m_resources(std::move(resources)), m_engine(std::move(engine)),
      m_request(std::move(request)) {}

bool transfer::claim_send(bridge::reply& reply, std::uint32_t request_rid) {
    net::fetch_request request;
    {
        std::lock_guard guard(m_lock);
        // The request goes to the engine at most once; it is moved out, so m_request is empty
        // afterwards.
        if (m_sent || m_abandoned) {
            return false;
        }
        m_sent = true;
        m_head_reply = std::move(reply);
        m_request_rid = request_rid;
        request = std::move(m_request);
    }
    const auto engine = m_engine.lock();
    // With the engine gone, the send fails at once through fail_send, which also consumes the
    // request id, and the call still counts as claimed.
    if (!engine) {
        on_failed(request_canceled_text);
        return true;
    }
    const auto id = engine->start(std::move(request), shared_from_this());
    bool abandoned = false;
    bool resume = false;
    {
        std::lock_guard guard(m_lock);
        m_fetch = id;
        abandoned = m_abandoned;
        // The engine's id is known only now. An abandon, or a read that needed a resume, that came
        // while start ran is caught up on here.
        resume = std::exchange(m_resume_wanted, false);
    }
    if (abandoned) {
        engine->cancel(id);
    } else if (resume) {
        engine->resume(id);
    }
    return true;
}

void transfer::read(bridge::reply reply) {
    std::unique_lock lock(m_lock);
    m_readers.push_back(std::move(reply));
    serve_readers(lock);
}

void transfer::abandon() {
    std::optional<bridge::reply> head;
    std::deque<bridge::reply> readers;
    std::optional<net::curl_engine::fetch_id> fetch;
    {
        std::lock_guard guard(m_lock);
        // Abandoning twice does nothing, so an explicit cancel followed by the handle's destructor
        // fails each waiter only once.
        if (m_abandoned) {
            return;
        }
        m_abandoned = true;
        m_body.close();
        head.swap(m_head_reply);
        readers.swap(m_readers);
        fetch = m_fetch;
    }
    if (head) {
        head->fail(request_canceled_text);
    }
    for (auto& reader : readers) {
        reader.fail(request_canceled_text);
    }
    // Without a fetch id, the request was either never sent, which claim_send then refuses, or is
    // still being started, and claim_send cancels it after start.
    if (const auto engine = fetch ? m_engine.lock() : nullptr) {
        engine->cancel(*fetch);
    }
}

void transfer::serve_readers(std::unique_lock<std::mutex>& lock) {
    while (!m_readers.empty()) {
        bool final = false;
        // While next_answer has nothing for a reader, the readers stay queued until the next
        // append or end.
        auto answer = m_body.next_answer(m_body_rid, final);
        if (!answer) {
            return;
        }
        auto reader = std::move(m_readers.front());
        m_readers.pop_front();
        // A paused engine is resumed once a read is answered, unless that answer was the final
        // one. If the fetch id is not known yet, claim_send does the resume.
        const bool resume = m_paused && !final;
        m_paused = m_paused && !resume;
        m_resume_wanted = m_resume_wanted || (resume && !m_fetch);
        const auto fetch = resume ? m_fetch : std::nullopt;
        const auto rid = m_body_rid;
        lock.unlock();
        // Done with the lock released, because consuming drops the body handle, whose destructor
        // calls back into the resources.
        if (final) {
            m_resources->consume(rid, http_resources::kind::body);
        }
        reader.send(std::move(*answer));
        if (const auto engine = fetch ? m_engine.lock() : nullptr) {
            engine->resume(*fetch);
        }
        lock.lock();
    }
}

void transfer::on_head(const net::response_head& head, const std::string& url) {
    std::optional<bridge::reply> reply;
    std::uint32_t request_rid = 0;
    {
        std::lock_guard guard(m_lock);
        // Without a waiting send reply there is nobody to answer, and no body id is made.
        if (m_abandoned || !m_head_reply) {
            return;
        }
        reply.swap(m_head_reply);
        request_rid = m_request_rid;
    }
    // The body id is added before the request id is consumed, so the transfer stays in the table
    // under one id or the other throughout.
    const auto rid =
        m_resources->add(std::make_shared<transfer_handle>(shared_from_this(), m_resources),
                         http_resources::kind::body);
    {
        std::lock_guard guard(m_lock);
        m_body_rid = rid;
    }
    m_resources->consume(request_rid, http_resources::kind::request);
    auto headers = nlohmann::json::array();
    for (const auto& [name, value] : head.headers) {
        headers.push_back({name, value});
    }
    reply->ok({{"status", head.status},
               {"statusText", head.status_text},
               {"url", url},
               {"headers", std::move(headers)},
               {"rid", rid}});
}

net::body_answer transfer::on_body(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(m_lock);
    if (m_abandoned) {
        return net::body_answer::stop;
    }
    // A full queue does not take the chunk, and m_paused makes the next answered read resume the
    // fetch.
    if (m_body.full()) {
        m_paused = true;
        return net::body_answer::pause;
    }
    m_body.append(bytes);
    serve_readers(lock);
    return net::body_answer::take;
}

void transfer::on_finished() {
    end_body(std::nullopt);
}

void transfer::on_failed(const std::string& why) {
    // A still-waiting send fails first; if the head was already answered, the failure reaches the
    // readers through the body queue.
    fail_send(why);
    end_body(why);
}

void transfer::fail_send(const std::string& why) {
    std::optional<bridge::reply> reply;
    std::uint32_t rid = 0;
    {
        std::lock_guard guard(m_lock);
        reply.swap(m_head_reply);
        rid = m_request_rid;
    }
    if (reply) {
        m_resources->consume(rid, http_resources::kind::request);
        reply->fail(why);
    }
}

void transfer::end_body(std::optional<std::string> failure) {
    std::unique_lock lock(m_lock);
    if (m_body.end(std::move(failure))) {
        serve_readers(lock);
    }
}

} // namespace vey::services
