/*
 * Screens the headers a caller asks for and turns a request's headers into libcurl header lines.
 * accept_header refuses malformed names and values and quietly drops the network layer's own
 * headers. header_lines adds Origin, a default User-Agent and the empty lines that stop libcurl's
 * own additions. Header names compare without regard to case throughout.
 */
#include "net/request_headers.hpp"

#include <algorithm>
#include <cctype>

namespace vey::net {

namespace {

// Framing and connection headers are the network layer's to write; a caller's Origin is
// replaced by the one the engine was given.
constexpr std::string_view network_headers[] = {
    "connection", "content-length",    "expect", "host", "keep-alive", "origin", "te",
    "trailer",    "transfer-encoding", "upgrade"};

// Only spaces and tabs are stripped, so a trailing CR or LF stays in the value and accept_header
// refuses it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_network_header(std::string_view name) {
    return std::any_of(std::begin(network_headers), std::end(network_headers),
                       [name](std::string_view known) { return same_header_name(known, name); });
}

bool has_header(const header_list& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& header) { return same_header_name(header.first, name); });
}

} // namespace

bool is_token(std::string_view text) {
    // "X-Trace" is a token; "X Trace" and the empty string are not.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
    });
}

bool same_header_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

result<std::optional<std::pair<std::string, std::string>>> accept_header(std::string_view name,
                                                                         std::string_view value) {
    const auto kept = trimmed(value);
    if (!is_token(name)) {
        return error{invalid_header_name_prefix + std::string(name)};
    }
    // The explicit length of 3 puts the NUL in the set; the literal alone would end before it.
    if (kept.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return error{invalid_header_value_prefix + std::string(name)};
    }
    // A well-formed network header such as Host is dropped without an error, and the caller's
    // value is not sent.
    if (is_network_header(name)) {
        return std::optional<std::pair<std::string, std::string>>();
    }
    return std::optional(std::pair(std::string(name), std::string(kept)));
}

std::vector<std::string> header_lines(const header_list& headers, const request_identity& who) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers) {
        // An empty value for X-Empty gives "X-Empty;"; a bare "X-Empty:" line would instead tell
        // libcurl to remove that header.
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!who.origin.empty()) {
        lines.push_back("Origin: " + who.origin);
    }
    // The caller's own User-Agent, in any letter case, keeps the default out.
    if (!who.user_agent.empty() && !has_header(headers, "User-Agent")) {
        lines.push_back("User-Agent: " + who.user_agent);
    }
    if (!has_header(headers, "Content-Type")) {
        lines.push_back("Content-Type:");
    }
    lines.push_back("Expect:");
    return lines;
}

} // namespace vey::net
