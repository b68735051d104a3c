/*
 * Decides whether a page-requested URL may be fetched and yields the string to fetch. admitted_url
 * parses it, scans the raw text for user-info, asks the call's scopes and keeps only http and
 * https. It then rebuilds the URL from the parsed components and requires net::curl_origin's
 * reading of that rebuilt string to match them.
 */
#include "services/http/url_check.hpp"

#include "config/url_pattern.hpp"
#include "net/curl_url.hpp"

#include <algorithm>
#include <cstdio>

namespace vey::services {

namespace {

// The URL-standard reading of "scheme://authority": backslashes count as slashes and the
// authority ends at the first "/", "?" or "#". Anything before an "@" in it is user-info.
bool has_user_info(std::string_view url) {
    const auto colon = url.find(':');
    std::string rest(url.substr(colon + 1));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (rest.rfind("//", 0) != 0) {
        return false;
    }
    const auto authority = std::string_view(rest).substr(2, rest.find_first_of("/?#", 2) - 2);
    return authority.find('@') != std::string_view::npos;
}

// Percent-encodes what a browser encodes before sending: bytes outside ASCII and, in the path,
// the characters that may not appear there raw.
std::string encoded(std::string_view text, std::string_view also) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes from 0x80 up and the listed characters are escaped, so "%" passes through and
        // an existing "%20" stays as it is. Example: byte 0xC3 becomes "%C3", which is three
        // characters plus the terminator in the 4-byte buffer.
        if (byte >= 0x80 || also.find(c) != std::string_view::npos) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Only scheme, host, port, path and query go into the result, and the "?" is added back only for a
// non-empty query.
std::string rebuilt(const url_parts& parts) {
    std::string url = parts.protocol + "://" + parts.hostname;
    if (!parts.port.empty()) {
        url += ":" + parts.port;
    }
    url += encoded(parts.pathname, "\"<>`{}");
    if (!parts.search.empty()) {
        url += "?" + encoded(parts.search, "\"<>'");
    }
    return url;
}

// Reached only after the scheme check, so 80 stands for http.
long default_port(std::string_view scheme) {
    return scheme == "https" ? 443 : 80;
}

} // namespace

std::string url_not_allowed_text(std::string_view url) {
    return std::string(url_not_allowed_prefix) + std::string(url);
}

std::string scheme_not_supported_text(std::string_view scheme) {
    return "scheme " + std::string(scheme) + " not supported";
}

result<std::string> admitted_url(std::string_view url, const call_scopes& scopes) {
    const auto parts = parse_url(url);
    if (!parts || has_user_info(url) || !scopes.admits_url(url)) {
        return error{url_not_allowed_text(url)};
    }
    if (parts->protocol != "http" && parts->protocol != "https") {
        return error{scheme_not_supported_text(parts->protocol)};
    }
    auto target = rebuilt(*parts);
    const net::url_origin checked{parts->protocol, parts->hostname,
                                  parts->port.empty() ? default_port(parts->protocol)
                                                      : std::stol(parts->port)};
    // The rebuilt string is both read back by libcurl and returned. A different scheme, host or
    // port refuses the caller's original text.
    const auto seen = net::curl_origin(target);
    if (!seen || !(*seen == checked)) {
        return error{url_not_allowed_text(url)};
    }
    return target;
}

} // namespace vey::services
