/*
 * Reads URLs with libcurl's URL API to get an origin, compare two origins and resolve a redirect
 * target. Each call makes and frees its own URL handle, and part_of copies a part out of libcurl's
 * allocation into a std::string.
 */
#include "net/curl_url.hpp"

#include "net/curl_handle.hpp"

#include <algorithm>
#include <cctype>

namespace vey::net {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns an empty string on any failure, including a part the URL lacks; callers treat empty as
// absent.
std::string part_of(const url_handle& handle, CURLUPart which, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK) {
        return {};
    }
    const curl_text owned(text);
    return owned.get();
}

} // namespace

result<url_origin> curl_origin(const std::string& url) {
    ensure_curl_initialised();
    const url_handle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return error{"unreadable url"};
    }
    url_origin origin{lower(part_of(handle, CURLUPART_SCHEME, 0)),
                      lower(part_of(handle, CURLUPART_HOST, 0)), 0};
    // The default-port flag fills in the scheme's port, so an https URL without a port gives 443
    // and an explicit :8080 gives 8080.
    const auto port = part_of(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // A URL with user-info is refused even when only a user name is written.
    if (origin.host.empty() || port.empty() || !part_of(handle, CURLUPART_USER, 0).empty()) {
        return error{"unreadable url"};
    }
    origin.port = std::stol(port);
    return origin;
}

bool same_origin(const std::string& a, const std::string& b) {
    const auto first = curl_origin(a);
    const auto second = curl_origin(b);
    // An unreadable URL on either side counts as a different origin, so next_hop then drops
    // credentials.
    return first && second && *first == *second;
}

std::string resolve_location(const std::string& base, const std::string& location) {
    ensure_curl_initialised();
    const url_handle handle(curl_url());
    // The flags libcurl itself parses a request's URL and a redirect's target with.
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, base.c_str(),
                     CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE) !=
            CURLUE_OK) {
        return location;
    }
    auto resolved = part_of(handle, CURLUPART_URL, 0);
    return resolved.empty() ? location : resolved;
}

} // namespace vey::net
