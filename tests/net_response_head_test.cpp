// Reading a response's head line by line, as libcurl hands the lines over.

#include "net/response_head.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey::net {
namespace {

struct head_case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<head_line> outcomes; // one per line
    long status;
    const char* status_text;
    header_list headers;
};

class ResponseHead : public testing::TestWithParam<head_case> {};

TEST_P(ResponseHead, ReadsTheStatusAndTheHeaders) {
    const auto& row = GetParam();
    response_head head;
    std::vector<head_line> outcomes;
    for (const auto& line : row.lines) {
        outcomes.push_back(read_head_line(head, line));
    }
    EXPECT_EQ(outcomes, row.outcomes) << row.what;
    EXPECT_EQ(head.status, row.status) << row.what;
    EXPECT_EQ(head.status_text, row.status_text) << row.what;
    EXPECT_EQ(head.headers, row.headers) << row.what;
}

constexpr auto more = head_line::more;
constexpr auto end = head_line::end;
constexpr auto interim = head_line::interim_end;

INSTANTIATE_TEST_SUITE_P(
    Heads, ResponseHead,
    testing::Values(
        head_case{"a plain head",
                  {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"},
                  {more, more, end},
                  200,
                  "OK",
                  {{"Content-Type", "text/plain"}}},
        head_case{"a status text of several words",
                  {"HTTP/1.1 404 Not Found\r\n", "\r\n"},
                  {more, end},
                  404,
                  "Not Found",
                  {}},
        head_case{"no status text", {"HTTP/2 204\r\n", "\r\n"}, {more, end}, 204, "", {}},
        head_case{"spaces around names and values, and a colon in a value",
                  {"HTTP/1.1 302 Found\r\n", "Location :  http://a:1/b  \r\n", "X-A:1\r\n", "\r\n"},
                  {more, more, more, end},
                  302,
                  "Found",
                  {{"Location", "http://a:1/b"}, {"X-A", "1"}}},
        head_case{"folded values",
                  {"HTTP/1.1 200 OK\r\n", "X-Long: a\r\n", "  b\r\n", "\tc\r\n", "\r\n"},
                  {more, more, more, more, end},
                  200,
                  "OK",
                  {{"X-Long", "a b c"}}},
        head_case{"a line without a colon",
                  {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "X-A: 1\r\n", "\r\n"},
                  {more, more, more, end},
                  200,
                  "OK",
                  {{"X-A", "1"}}},
        head_case{"bare line feeds",
                  {"HTTP/1.1 200 OK\n", "A: b\n", "\n"},
                  {more, more, end},
                  200,
                  "OK",
                  {{"A", "b"}}},
        head_case{"100 Continue before the response",
                  {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n",
                   "HTTP/1.1 201 Created\r\n", "X-Late: 2\r\n", "\r\n"},
                  {more, more, interim, more, more, end},
                  201,
                  "Created",
                  {{"X-Late", "2"}}},
        head_case{"103 Early Hints are not the response",
                  {"HTTP/1.1 103 Early Hints\r\n", "Link: </a.css>\r\n", "\r\n"},
                  {more, more, interim},
                  103,
                  "Early Hints",
                  {}},
        head_case{"101 Switching Protocols is final",
                  {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: other\r\n", "\r\n"},
                  {more, more, end},
                  101,
                  "Switching Protocols",
                  {{"Upgrade", "other"}}},
        head_case{"a new status line starts afresh",
                  {"HTTP/1.1 302 Found\r\n", "Location: /a\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
                  {more, more, more, end},
                  200,
                  "OK",
                  {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct bodyless_case {
    long status;
    bool bodyless;
};

class BodylessStatus : public testing::TestWithParam<bodyless_case> {};

TEST_P(BodylessStatus, IsOneOfTheFive) {
    EXPECT_EQ(is_bodyless_status(GetParam().status), GetParam().bodyless) << GetParam().status;
}

INSTANTIATE_TEST_SUITE_P(Statuses, BodylessStatus,
                         testing::Values(bodyless_case{101, true}, bodyless_case{103, true},
                                         bodyless_case{204, true}, bodyless_case{205, true},
                                         bodyless_case{304, true}, bodyless_case{100, false},
                                         bodyless_case{200, false}, bodyless_case{206, false},
                                         bodyless_case{302, false}, bodyless_case{404, false}));

} // namespace
} // namespace vey::net
