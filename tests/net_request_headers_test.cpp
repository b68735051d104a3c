// Which of a caller's headers a request carries, and the header lines libcurl is given.

#include "net/request_headers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey::net {
namespace {

struct accept_case {
    std::string name;
    std::string value;
    // the header as sent, nullopt when dropped; or the refusal
    std::optional<std::pair<std::string, std::string>> kept;
    const char* error;
};

class AcceptHeader : public testing::TestWithParam<accept_case> {};

TEST_P(AcceptHeader, KeepsDropsOrRefuses) {
    const auto& row = GetParam();
    const auto accepted = accept_header(row.name, row.value);
    if (row.error) {
        ASSERT_FALSE(accepted) << row.name;
        EXPECT_EQ(accepted.error_text(), row.error);
        return;
    }
    ASSERT_TRUE(accepted) << row.name << ": " << accepted.error_text();
    EXPECT_EQ(*accepted, row.kept) << row.name;
}

using kept = std::pair<std::string, std::string>;
const auto dropped = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Headers, AcceptHeader,
    testing::Values(
        accept_case{"Accept", "application/json", kept{"Accept", "application/json"}, nullptr},
        accept_case{"X-Pad", " \t v a \t ", kept{"X-Pad", "v a"}, nullptr},
        accept_case{"X-Empty", "", kept{"X-Empty", ""}, nullptr},
        accept_case{"x~odd!#$%&'*+-.^_`|", "1", kept{"x~odd!#$%&'*+-.^_`|", "1"}, nullptr},
        accept_case{"Content-Length", "999", dropped, nullptr},
        accept_case{"HOST", "evil.example", dropped, nullptr},
        accept_case{"origin", "https://evil.example", dropped, nullptr},
        accept_case{"Connection", "close", dropped, nullptr},
        accept_case{"Keep-Alive", "1", dropped, nullptr},
        accept_case{"Transfer-Encoding", "chunked", dropped, nullptr},
        accept_case{"TE", "trailers", dropped, nullptr},
        accept_case{"Trailer", "X", dropped, nullptr},
        accept_case{"Upgrade", "h2c", dropped, nullptr},
        accept_case{"Expect", "100-continue", dropped, nullptr},
        accept_case{"Bad Name", "x", dropped, "invalid HTTP header name: Bad Name"},
        accept_case{"", "x", dropped, "invalid HTTP header name: "},
        accept_case{"X:Y", "x", dropped, "invalid HTTP header name: X:Y"},
        accept_case{"X-Evil", "a\r\nHost: evil.example", dropped,
                    "invalid HTTP header value for X-Evil"},
        accept_case{"X-Lf", "a\nb", dropped, "invalid HTTP header value for X-Lf"},
        accept_case{"X-Nul", std::string("a\0b", 3), dropped,
                    "invalid HTTP header value for X-Nul"},
        // Refused before it would be dropped, and the name is checked first.
        accept_case{"Host", "a\rb", dropped, "invalid HTTP header value for Host"},
        accept_case{"Bad Name", "a\nb", dropped, "invalid HTTP header name: Bad Name"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct lines_case {
    const char* what;
    header_list headers;
    request_identity who;
    std::vector<std::string> lines;
};

class HeaderLines : public testing::TestWithParam<lines_case> {};

TEST_P(HeaderLines, AddOriginAndUserAgentAndKeepLibcurlsOwnOut) {
    EXPECT_EQ(header_lines(GetParam().headers, GetParam().who), GetParam().lines)
        << GetParam().what;
}

const request_identity page{"vey://localhost", "libcurl/8"};

INSTANTIATE_TEST_SUITE_P(
    Requests, HeaderLines,
    testing::Values(lines_case{"no headers",
                               {},
                               page,
                               {"Origin: vey://localhost", "User-Agent: libcurl/8",
                                "Content-Type:", "Expect:"}},
                    lines_case{"the caller's own User-Agent and Content-Type",
                               {{"user-agent", "mine/1"}, {"Content-type", "text/plain"}},
                               page,
                               {"user-agent: mine/1", "Content-type: text/plain",
                                "Origin: vey://localhost", "Expect:"}},
                    lines_case{"an empty value",
                               {{"X-Empty", ""}, {"Accept", "*/*"}},
                               page,
                               {"X-Empty;", "Accept: */*", "Origin: vey://localhost",
                                "User-Agent: libcurl/8", "Content-Type:", "Expect:"}},
                    lines_case{"no Origin and no User-Agent to add",
                               {{"Accept", "*/*"}},
                               {"", ""},
                               {"Accept: */*", "Content-Type:", "Expect:"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace vey::net
