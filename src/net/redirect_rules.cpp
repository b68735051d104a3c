/*
 * Decides whether a response redirects and builds the next hop's request from the current one.
 * redirect_location only spots a target. next_hop resolves it, enforces the hop limit, runs the
 * request's own target check, and then rewrites the method, body and headers by status and origin.
 */
#include "net/redirect_rules.hpp"

#include "net/curl_url.hpp"
#include "net/request_headers.hpp"

#include <algorithm>
#include <initializer_list>

namespace vey::net {

namespace {

// Removes every header whose name matches any of the given names, ignoring case.
void drop_headers(header_list& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [names](const auto& header) {
        return std::any_of(names.begin(), names.end(), [&header](std::string_view name) {
            return same_header_name(header.first, name);
        });
    });
}

// A 303 after PUT becomes GET, a 302 after PUT stays PUT, a 303 after HEAD stays HEAD, and 307 and
// 308 always keep the method and body.
bool continues_as_get(long status, const std::string& method) {
    return (status == 303 && method != "HEAD") ||
           ((status == 301 || status == 302) && method == "POST");
}

} // namespace

std::string too_many_redirects_text(std::string_view url) {
    return "too many redirects (more than " + std::to_string(max_redirects) +
           ") for url: " + std::string(url);
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> redirect_location(long status, const header_list& headers) {
    if (!is_redirect_status(status)) {
        return std::nullopt;
    }
    for (const auto& [name, value] : headers) {
        // An empty Location is skipped; with no non-empty one, a redirect status is handed over as
        // the final response.
        if (same_header_name(name, "Location") && !value.empty()) {
            return value;
        }
    }
    return std::nullopt;
}

result<fetch_request> next_hop(fetch_request current, long status, const std::string& location,
                               int followed) {
    auto target = resolve_location(current.url, location);
    // followed counts the earlier hops, so the limit trips when the eleventh redirect arrives,
    // naming the resolved target.
    if (followed >= max_redirects) {
        return error{too_many_redirects_text(target)};
    }
    if (current.check_target) {
        // The check may rewrite the target; the URL it returns is what is fetched and compared for
        // origin.
        auto admitted = current.check_target(target);
        if (!admitted) {
            return std::move(admitted).take_error();
        }
        target = std::move(admitted).value();
    }
    if (continues_as_get(status, current.method)) {
        current.method = "GET";
        current.body.reset();
        drop_headers(current.headers,
                     {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"});
    }
    // Credentials meant for one origin never travel to another.
    if (!same_origin(current.url, target)) {
        drop_headers(current.headers, {"Authorization", "Proxy-Authorization"});
    }
    current.url = std::move(target);
    return current;
}

} // namespace vey::net
