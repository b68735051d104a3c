/*
 * Builds a response_head from the head lines libcurl delivers, one call per line, keeping the
 * status, reason text and headers in order. Each new status line resets the header list, so only
 * the last response's headers survive.
 */
#include "net/response_head.hpp"

#include <algorithm>
#include <cstdlib>

namespace vey::net {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

void read_status_line(response_head& head, std::string_view line) {
    // "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; "HTTP/2 200" gives text "".
    // A line with no space gives status 0.
    const auto status = trimmed(line.substr(std::min(line.find(' '), line.size())));
    const auto space = std::min(status.find(' '), status.size());
    head.status = std::strtol(std::string(status.substr(0, space)).c_str(), nullptr, 10);
    head.status_text = trimmed(status.substr(space));
    head.headers.clear();
}

} // namespace

head_line read_head_line(response_head& head, std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
        read_status_line(head, line);
        return head_line::more;
    }
    const auto text = trimmed(line);
    if (text.empty()) {
        // 100 and 103 are interim heads, while 101 Switching Protocols ends as a final head.
        if (head.status >= 100 && head.status < 200 && head.status != 101) {
            head.headers.clear();
            return head_line::interim_end;
        }
        return head_line::end;
    }
    // The untrimmed line is checked for the leading space. A continuation before any header is
    // read as an ordinary line.
    if ((line[0] == ' ' || line[0] == '\t') && !head.headers.empty()) {
        head.headers.back().second += " " + std::string(text);
        return head_line::more;
    }
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        // The line is split at the first colon, so "Host: a:80" gives the value "a:80".
        head.headers.emplace_back(trimmed(text.substr(0, colon)), trimmed(text.substr(colon + 1)));
    }
    return head_line::more;
}

bool is_bodyless_status(long status) {
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

} // namespace vey::net
