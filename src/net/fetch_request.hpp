#pragma once

// A request as the engine (curl_engine.hpp) runs it: what goes out on the first hop, and the rule
// for the redirect targets it may follow.

#include "base/result.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vey::net {

using header_list = std::vector<std::pair<std::string, std::string>>;
using body_bytes = std::vector<std::uint8_t>;

// The URL to fetch for a redirect target (already resolved against the URL it came from), or
// the text the request fails with. Called on the engine's thread.
using target_check = std::function<result<std::string>(const std::string& url)>;

struct fetch_request {
    std::string method; // sent as given: "GET", "POST", "HEAD", or any other token
    std::string url;    // absolute http or https
    // Sent as given, after the caller's own checks (request_headers.hpp); the engine adds Origin,
    // User-Agent when there is none, and what keeps libcurl from adding headers of its own.
    header_list headers;
    std::optional<body_bytes> body; // sent whole; empty but present sends an empty body
    target_check check_target;      // empty: every target is followed as resolved
};

} // namespace vey::net
