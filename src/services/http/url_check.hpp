#pragma once

// The HTTP service's URL check, made when a request starts and again for every redirect target.
//
// A URL is admitted when it parses, carries no user-info, matches an allowed entry of the call's
// scopes and no denied one (scheme, host and port compared as parsed components), and its scheme
// is http or https. The URL handed to the network is then rebuilt from the checked components,
// and libcurl's own reading of it must name the same scheme, host and port: what is fetched is
// exactly what was checked, whichever parser a crafted URL was aimed at.

#include "base/result.hpp"
#include "config/grants.hpp"

#include <string>
#include <string_view>

namespace vey::services {

inline constexpr const char* url_not_allowed_prefix = "url not allowed on the configured scope: ";

// "url not allowed on the configured scope: <url>"
std::string url_not_allowed_text(std::string_view url);
// "scheme <scheme> not supported"
std::string scheme_not_supported_text(std::string_view scheme);

// The URL to fetch for `url`, or the refusal text.
result<std::string> admitted_url(std::string_view url, const call_scopes& scopes);

} // namespace vey::services
