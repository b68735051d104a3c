// The redirect rules without a network: which responses send a request on, and what the next hop
// sends.

#include "net/redirect_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vey::net {
namespace {

struct location_case {
    const char* what;
    long status;
    header_list headers;
    std::optional<std::string> location;
};

class RedirectLocation : public testing::TestWithParam<location_case> {};

TEST_P(RedirectLocation, IsTheFirstNonEmptyOneOfARedirectStatus) {
    EXPECT_EQ(redirect_location(GetParam().status, GetParam().headers), GetParam().location)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Responses, RedirectLocation,
    testing::Values(
        location_case{"301", 301, {{"Location", "/a"}}, "/a"},
        location_case{"302", 302, {{"Location", "/a"}}, "/a"},
        location_case{"303", 303, {{"Location", "/a"}}, "/a"},
        location_case{"307", 307, {{"Location", "/a"}}, "/a"},
        location_case{"308", 308, {{"Location", "/a"}}, "/a"},
        location_case{"300 is handed over", 300, {{"Location", "/a"}}, std::nullopt},
        location_case{"304 is handed over", 304, {{"Location", "/a"}}, std::nullopt},
        location_case{"200 is handed over", 200, {{"Location", "/a"}}, std::nullopt},
        location_case{"a redirect without a Location", 302, {{"X-Other", "/a"}}, std::nullopt},
        location_case{"an empty Location", 302, {{"Location", ""}}, std::nullopt},
        location_case{"any case of the name", 302, {{"LOCATION", "/a"}}, "/a"},
        location_case{"the first of two", 302, {{"Location", "/a"}, {"Location", "/b"}}, "/a"},
        location_case{"an empty one skipped", 302, {{"Location", ""}, {"location", "/b"}}, "/b"}));

constexpr const char* page = "http://127.0.0.1:8080/dir/page?x=1";

// Refuses the one host the tests call evil; every other target is fetched as resolved.
result<std::string> check_host(const std::string& url) {
    if (url.find("evil.example") != std::string::npos) {
        return error{"refused: " + url};
    }
    return url;
}

struct hop_case {
    const char* what;
    const char* method;
    long status;
    const char* location;
    int followed;
    // what the next hop sends, or the error
    const char* next_method;
    const char* next_url;
    bool keeps_body;
    std::vector<std::string> kept_headers;
    const char* error;
};

const std::vector<std::string> all_headers = {"Authorization", "Proxy-Authorization",
                                              "Content-Type", "Content-Language", "X-Keep"};
const std::vector<std::string> without_content = {"Authorization", "Proxy-Authorization", "X-Keep"};
const std::vector<std::string> without_credentials = {"Content-Type", "Content-Language", "X-Keep"};

class NextHop : public testing::TestWithParam<hop_case> {};

TEST_P(NextHop, FollowsAsBrowsersDo) {
    const auto& row = GetParam();
    fetch_request current{row.method, page, {}, std::nullopt, check_host};
    for (const auto& name : all_headers) {
        current.headers.emplace_back(name, "v");
    }
    if (std::string(row.method) != "GET" && std::string(row.method) != "HEAD") {
        current.body = body_bytes{'a', 'b', 'c'};
    }
    const bool had_body = current.body.has_value();
    const auto next = next_hop(std::move(current), row.status, row.location, row.followed);
    if (row.error) {
        ASSERT_FALSE(next) << row.what;
        EXPECT_EQ(next.error_text(), row.error) << row.what;
        return;
    }
    ASSERT_TRUE(next) << row.what << ": " << next.error_text();
    EXPECT_EQ(next->method, row.next_method) << row.what;
    EXPECT_EQ(next->url, row.next_url) << row.what;
    EXPECT_EQ(next->body.has_value(), had_body && row.keeps_body) << row.what;
    std::vector<std::string> names;
    std::transform(next->headers.begin(), next->headers.end(), std::back_inserter(names),
                   [](const auto& header) { return header.first; });
    EXPECT_EQ(names, row.kept_headers) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, NextHop,
    testing::Values(hop_case{"a GET on the same origin", "GET", 302, "/next", 0, "GET",
                             "http://127.0.0.1:8080/next", false, all_headers, nullptr},
                    hop_case{"POST after 301", "POST", 301, "/next", 0, "GET",
                             "http://127.0.0.1:8080/next", false, without_content, nullptr},
                    hop_case{"POST after 302", "POST", 302, "/next", 0, "GET",
                             "http://127.0.0.1:8080/next", false, without_content, nullptr},
                    hop_case{"POST after 303", "POST", 303, "/next", 0, "GET",
                             "http://127.0.0.1:8080/next", false, without_content, nullptr},
                    hop_case{"PUT after 303", "PUT", 303, "/next", 0, "GET",
                             "http://127.0.0.1:8080/next", false, without_content, nullptr},
                    hop_case{"HEAD after 303", "HEAD", 303, "/next", 0, "HEAD",
                             "http://127.0.0.1:8080/next", false, all_headers, nullptr},
                    hop_case{"PUT after 301", "PUT", 301, "/next", 0, "PUT",
                             "http://127.0.0.1:8080/next", true, all_headers, nullptr},
                    hop_case{"PUT after 302", "PUT", 302, "/next", 0, "PUT",
                             "http://127.0.0.1:8080/next", true, all_headers, nullptr},
                    hop_case{"POST after 307", "POST", 307, "/next", 0, "POST",
                             "http://127.0.0.1:8080/next", true, all_headers, nullptr},
                    hop_case{"DELETE after 308", "DELETE", 308, "/next", 0, "DELETE",
                             "http://127.0.0.1:8080/next", true, all_headers, nullptr},
                    hop_case{"another host", "GET", 302, "http://localhost:8080/next", 0, "GET",
                             "http://localhost:8080/next", false, without_credentials, nullptr},
                    hop_case{"another port", "GET", 302, "http://127.0.0.1:9090/next", 0, "GET",
                             "http://127.0.0.1:9090/next", false, without_credentials, nullptr},
                    hop_case{"another scheme", "GET", 302, "https://127.0.0.1:8080/next", 0, "GET",
                             "https://127.0.0.1:8080/next", false, without_credentials, nullptr},
                    hop_case{"the scheme in capitals", "GET", 302, "HTTP://127.0.0.1:8080/next", 0,
                             "GET", "http://127.0.0.1:8080/next", false, all_headers, nullptr},
                    hop_case{"a relative path", "GET", 302, "sub?y=2", 0, "GET",
                             "http://127.0.0.1:8080/dir/sub?y=2", false, all_headers, nullptr},
                    hop_case{"a scheme-relative target", "GET", 302, "//localhost:8080/p", 0, "GET",
                             "http://localhost:8080/p", false, without_credentials, nullptr},
                    hop_case{"the tenth redirect", "GET", 302, "/next", 9, "GET",
                             "http://127.0.0.1:8080/next", false, all_headers, nullptr},
                    hop_case{
                        "the eleventh redirect",
                        "GET",
                        302,
                        "/next",
                        10,
                        "",
                        "",
                        false,
                        {},
                        "too many redirects (more than 10) for url: http://127.0.0.1:8080/next"},
                    hop_case{"a refused target",
                             "POST",
                             307,
                             "https://evil.example/x",
                             0,
                             "",
                             "",
                             false,
                             {},
                             "refused: https://evil.example/x"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The check sees the resolved target, and its answer is what the next hop fetches and what the
// origin is compared with.
TEST(NextHopTargetCheck, DecidesTheUrlTheNextHopFetches) {
    std::vector<std::string> seen;
    fetch_request current{"GET",
                          page,
                          {{"Authorization", "v"}},
                          std::nullopt,
                          [&seen](const std::string& url) -> result<std::string> {
                              seen.push_back(url);
                              return std::string("http://localhost:8080/checked");
                          }};
    const auto next = next_hop(std::move(current), 302, "../other", 0);
    ASSERT_TRUE(next) << next.error_text();
    EXPECT_EQ(seen, std::vector<std::string>{"http://127.0.0.1:8080/other"});
    EXPECT_EQ(next->url, "http://localhost:8080/checked");
    EXPECT_TRUE(next->headers.empty());
}

} // namespace
} // namespace vey::net
