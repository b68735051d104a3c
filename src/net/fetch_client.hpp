#pragma once

// What the engine (curl_engine.hpp) tells the one who started a request. Every call comes on the
// engine's thread, one at a time, in this order: on_head once (the final response's head, after
// the redirects), then on_body any number of times, then on_finished; or, at any point,
// on_failed instead of the rest. After on_finished or on_failed nothing more comes, and the
// engine lets go of the client.

#include "net/response_head.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace vey::net {

// What a client does with body bytes it is offered.
enum class body_answer {
    take,  // the bytes are the client's
    pause, // not taken: the connection waits until curl_engine::resume, then offers them again
    stop,  // not taken: the transfer ends, and on_failed follows
};

class fetch_client {
public:
    virtual ~fetch_client() = default;
    // `url` is the final URL. A response of a bodyless status (response_head.hpp) is followed by
    // on_finished at once.
    virtual void on_head(const response_head& head, const std::string& url) = 0;
    virtual body_answer on_body(std::span<const std::uint8_t> bytes) = 0;
    virtual void on_finished() = 0;
    // The error text: before the head "request to <url> failed: <why>", the redirect rules' and
    // the target check's texts; after it "reading the response body of <url> failed: <why>";
    // "request canceled" when the request was canceled or the engine stopped.
    virtual void on_failed(const std::string& why) = 0;
};

} // namespace vey::net
