#pragma once

// When a response sends its request on, and what the next hop sends. Pure functions of their
// arguments (the target check is the request's own); any thread.

#include "base/result.hpp"
#include "net/fetch_request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vey::net {

inline constexpr int max_redirects = 10;

// "too many redirects (more than 10) for url: <url>"
std::string too_many_redirects_text(std::string_view url);

// 301, 302, 303, 307 and 308: the statuses whose Location is followed.
bool is_redirect_status(long status);

// The Location a response sends its request to: the first non-empty one, when the status is a
// redirect status. nullopt when the response is the final one, to be handed over as it is.
std::optional<std::string> redirect_location(long status, const header_list& headers);

// The request of the next hop, after `current` was answered with `status` and `location`, when
// `followed` redirects were followed before. The location is resolved against the current URL;
// past max_redirects the request fails with too_many_redirects_text of that target, and a target
// the request's check refuses fails with the check's text. As browsers do, a 303 (but for HEAD),
// and a 301 or 302 after a POST, continue as a GET without the body and its Content-* headers;
// Authorization and Proxy-Authorization are dropped when the target's origin differs.
result<fetch_request> next_hop(fetch_request current, long status, const std::string& location,
                               int followed);

} // namespace vey::net
