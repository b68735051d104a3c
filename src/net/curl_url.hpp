#pragma once

// URLs read the way libcurl reads them, so that what a rule decides about a URL is what the
// network then fetches. Pure functions of their arguments; any thread.

#include "base/result.hpp"

#include <string>

namespace vey::net {

// Scheme, lower-case host and port (the scheme's default when none is written) of an absolute
// URL.
struct url_origin {
    std::string scheme;
    std::string host;
    long port = 0;
    bool operator==(const url_origin&) const = default;
};

// The origin of `url`; "unreadable url" when libcurl cannot parse it, it has no host, or it
// carries user-info.
result<url_origin> curl_origin(const std::string& url);

// True when both URLs read and name the same origin.
bool same_origin(const std::string& a, const std::string& b);

// A Location header's value resolved against the URL of the response that sent it, as libcurl
// resolves a redirect it would follow: relative references, scheme-relative ones and absolute
// URLs, spaces allowed. A value libcurl cannot read comes back unchanged.
std::string resolve_location(const std::string& base, const std::string& location);

} // namespace vey::net
