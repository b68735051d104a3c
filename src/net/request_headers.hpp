#pragma once

// Which headers a request carries: the check of a caller's header, and the lines handed to
// libcurl. Pure functions; any thread.

#include "base/result.hpp"
#include "net/fetch_request.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vey::net {

inline constexpr const char* invalid_header_name_prefix = "invalid HTTP header name: ";
inline constexpr const char* invalid_header_value_prefix = "invalid HTTP header value for ";

// An HTTP token: one or more of the letters, digits and "!#$%&'*+-.^_`|~".
bool is_token(std::string_view text);

// One header a caller asks for. Refused, with "invalid HTTP header name: <name>" or "invalid
// HTTP header value for <name>", when the name is not a token or the value holds a line break
// or a NUL (either would let the caller write headers of its own). nullopt when the header is
// the network layer's to write (framing, connection and hop-by-hop headers, and Origin, which
// the engine sets); otherwise the header with its value's outer spaces and tabs removed.
result<std::optional<std::pair<std::string, std::string>>> accept_header(std::string_view name,
                                                                         std::string_view value);

// Who the requests say they come from; an empty field is not sent.
struct request_identity {
    std::string origin;
    std::string user_agent; // sent only when the request has no User-Agent of its own
};

// The header lines for libcurl: the request's headers ("Name;" for an empty value, libcurl's way
// of sending one), then Origin and User-Agent, then empty Content-Type (unless the request has
// one) and Expect lines, which keep libcurl from adding a form type to bodies and an Expect
// header to large ones.
std::vector<std::string> header_lines(const header_list& headers, const request_identity& who);

// Case-insensitive header name comparison.
bool same_header_name(std::string_view a, std::string_view b);

} // namespace vey::net
