/*
 * Splits URLs into components and matches them against glob patterns. parse_url lowers the scheme
 * and host. For the special schemes it also turns backslashes into slashes, drops user info,
 * normalises the port (the default port becomes "") and defaults the path to "/". Other schemes
 * keep everything after the colon as path, search and hash. url_pattern::parse splits a pattern
 * the same way but treats each component as a glob, and matches needs glob_match to accept all six
 * components.
 */
#include "config/url_pattern.hpp"

#include <algorithm>
#include <cctype>

namespace vey {

namespace {

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// Returns the empty string for schemes without a default port, "file" among them, so any port
// given for those is kept.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return "80";
    }
    if (scheme == "https" || scheme == "wss") {
        return "443";
    }
    if (scheme == "ftp") {
        return "21";
    }
    return "";
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The scheme must be a letter followed by letters, digits, "+", "-" or "."; so "view-source"
// passes, and "1http" and "" fail.
bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) {
        return false;
    }
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// Splits "path?search#hash" into its three parts.
void split_tail(std::string_view tail, url_parts& parts) {
    // The hash is cut first, so a "?" after "#" stays in the hash: "/a#b?c" gives path "/a" and
    // hash "b?c". Parts that are absent keep their earlier value, which preserves a pattern's "*"
    // defaults.
    if (const auto hash = tail.find('#'); hash != std::string_view::npos) {
        parts.hash = tail.substr(hash + 1);
        tail = tail.substr(0, hash);
    }
    if (const auto query = tail.find('?'); query != std::string_view::npos) {
        parts.search = tail.substr(query + 1);
        tail = tail.substr(0, query);
    }
    parts.pathname = tail;
}

// "host:port" → host and port; the host may be an IPv6 literal in brackets.
bool split_authority(std::string_view authority, std::string& host, std::string& port) {
    // Only a colon after the last "]" starts a port. So "[::1]:8080" gives host "[::1]" and port
    // "8080", while "[::1]" keeps its colons in the host.
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        return true;
    }
    host = authority;
    return false;
}

// Matches greedily and keeps one point to backtrack to. On a mismatch after a "*", the star takes
// one more character of text and matching resumes. For "*.b.com" against "a.b.com", the star first
// takes nothing, "." fails against "a", then the star takes "a" and the rest matches. Trailing
// stars match the empty remainder, and an empty glob matches only empty text.
bool glob_match(std::string_view glob, std::string_view text) {
    std::size_t g = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

bool parse_port(std::string& port, std::string_view scheme) {
    // The length check keeps stoul within range. An empty port passes untouched, and "0080"
    // becomes "80", which for http is then cleared to "" like an absent port.
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        port.size() > 5) {
        return false;
    }
    if (!port.empty()) {
        const auto value = std::stoul(port);
        if (value > 65535) {
            return false;
        }
        port = std::to_string(value);
    }
    if (port == default_port(scheme)) {
        port.clear();
    }
    return true;
}

} // namespace

std::optional<url_parts> parse_url(std::string_view url) {
    // Spaces and control bytes are refused outright, so a URL that a browser would trim or strip
    // never matches.
    if (std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || !valid_scheme(url.substr(0, colon))) {
        return std::nullopt;
    }
    url_parts parts;
    parts.protocol = lower(url.substr(0, colon));
    std::string rest(url.substr(colon + 1));
    // Not a special scheme (for example "mailto"): there is no host or port, and the path may stay
    // empty.
    if (!is_special(parts.protocol)) {
        split_tail(rest, parts);
        return parts;
    }
    // Browsers read a backslash as a slash in these schemes; so must the check.
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // Special schemes need "//" right after the colon, so "http:example.com" is refused.
    if (rest.rfind("//", 0) != 0) {
        return std::nullopt;
    }
    rest.erase(0, 2);
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority(rest.data(), end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    split_authority(authority, parts.hostname, parts.port);
    parts.hostname = lower(parts.hostname);
    if ((parts.hostname.empty() && parts.protocol != "file") ||
        parts.hostname.find_first_of("%<>^|\"`{}") != std::string::npos ||
        !parse_port(parts.port, parts.protocol)) {
        return std::nullopt;
    }
    split_tail(std::string_view(rest).substr(end), parts);
    if (parts.pathname.empty()) {
        parts.pathname = "/";
    }
    return parts;
}

// Unlike parse_url, this does not validate or normalise the pattern's scheme, host or port, and it
// keeps backslashes.
std::optional<url_pattern> url_pattern::parse(std::string_view pattern) {
    const auto colon = pattern.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    url_pattern result;
    auto& parts = result.m_parts;
    parts.protocol = lower(pattern.substr(0, colon));
    auto rest = pattern.substr(colon + 1);
    // Components after the last one the pattern names match anything.
    parts.search = "*";
    parts.hash = "*";
    // A pattern without "//", such as "about:blank", keeps hostname and port as "", so it only
    // matches URLs that have neither.
    if (rest.rfind("//", 0) == 0) {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find_first_of("/?#"), rest.size());
        split_authority(rest.substr(0, end), parts.hostname, parts.port);
        parts.hostname = lower(parts.hostname);
        rest.remove_prefix(end);
        if (rest.empty()) {
            parts.pathname = "*";
            return result;
        }
    }
    split_tail(rest, parts);
    return result;
}

bool url_pattern::matches(const url_parts& url) const {
    return glob_match(m_parts.protocol, url.protocol) &&
           glob_match(m_parts.hostname, url.hostname) && glob_match(m_parts.port, url.port) &&
           glob_match(m_parts.pathname, url.pathname) && glob_match(m_parts.search, url.search) &&
           glob_match(m_parts.hash, url.hash);
}

// A URL that parse_url refuses matches no pattern.
bool url_pattern::matches(std::string_view url) const {
    const auto parts = parse_url(url);
    return parts && matches(*parts);
}

} // namespace vey
