// The HTTP service's URL allow-list, seen from the page: which URLs http.start refuses, with
// which text, and where an admitted URL really goes.

#include "http_test_support.hpp"
#include "services/http/url_check.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

using namespace testing_support;

std::string with_port(std::string url, int port) {
    const std::string marker = "{port}";
    for (auto at = url.find(marker); at != std::string::npos; at = url.find(marker)) {
        url.replace(at, marker.size(), std::to_string(port));
    }
    return url;
}

class HttpAllowList : public testing::Test {
protected:
    HttpAllowList() {
        server.routes().Get(".*", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(request.get_header_value("Host") + " " + request.path, "text/plain");
        });
        server.start();
    }

    local_server server;
    http_rig rig;
};

struct refused_case {
    const char* why;
    const char* url;
};

class HttpAllowListRefuses : public HttpAllowList,
                             public testing::WithParamInterface<refused_case> {};

TEST_P(HttpAllowListRefuses, BeforeAnyConnectionWithTheUrlInTheText) {
    const auto url = with_port(GetParam().url, server.port());
    const auto answer = rig.start("GET", url);
    ASSERT_EQ(answer.type, bridge::answer::kind::failure) << GetParam().why;
    EXPECT_EQ(answer.error, "url not allowed on the configured scope: " + url);
}

INSTANTIATE_TEST_SUITE_P(
    TrickyUrls, HttpAllowListRefuses,
    testing::Values(
        refused_case{"user-info naming the cloud host", "https://vantlex.com@evil.example/"},
        refused_case{"cloud host as a sub-domain", "https://vantlex.com.evil.example/"},
        refused_case{"localhost as a sub-domain", "http://localhost.evil.example/"},
        refused_case{"loopback address as a sub-domain", "https://127.0.0.1.nip.io/"},
        refused_case{"loopback address as a prefix", "http://127.0.0.1.evil.example:{port}/"},
        refused_case{"user-info on an allowed host", "http://user:secret@127.0.0.1:{port}/"},
        refused_case{"user-info naming the loopback", "http://127.0.0.1:{port}@evil.example/"},
        refused_case{"a port glued to a host", "http://localhost:{port}.evil.example/"},
        refused_case{"trailing dot on localhost", "http://localhost.:{port}/"},
        refused_case{"trailing dot on the address", "http://127.0.0.1.:{port}/"},
        refused_case{"trailing dot on the cloud host", "https://vantlex.com./"},
        refused_case{"look-alike letter (circled l)", "http://\xe2\x93\x9b"
                                                      "ocalhost:{port}/"},
        refused_case{"look-alike letter (Cyrillic o)", "http://l\xd0\xbe"
                                                       "calhost:{port}/"},
        refused_case{"short IPv4 form", "http://127.1:{port}/"},
        refused_case{"decimal IPv4 form", "http://2130706433:{port}/"},
        refused_case{"IPv6 loopback", "http://[::1]:{port}/"},
        refused_case{"percent-encoded host", "http://127.0.0.1%2e:{port}/"},
        refused_case{"https on the local machine", "https://127.0.0.1:{port}/"},
        refused_case{"plain http to the cloud host", "http://vantlex.com/api/v1"},
        refused_case{"cloud host on another port", "https://vantlex.com:8443/"},
        refused_case{"another host", "https://evil.example/?https://vantlex.com/"},
        refused_case{"not a URL", "localhost:{port}"},
        refused_case{"a relative URL", "//127.0.0.1:{port}/"},
        refused_case{"an unlisted scheme", "file:///etc/passwd"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct admitted_case {
    const char* url;
    const char* reached; // Host header and path as the server saw them
    const char* final_url;
};

class HttpAllowListAdmits : public HttpAllowList,
                            public testing::WithParamInterface<admitted_case> {};

TEST_P(HttpAllowListAdmits, AndTheRequestGoesWhereTheCheckLooked) {
    const auto port = server.port();
    const auto result = rig.fetch("GET", with_port(GetParam().url, port));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.body, with_port(GetParam().reached, port));
    EXPECT_EQ(result.head["url"], with_port(GetParam().final_url, port));
}

INSTANTIATE_TEST_SUITE_P(
    LoopbackUrls, HttpAllowListAdmits,
    testing::Values(
        admitted_case{"http://127.0.0.1:{port}/a?b=c", "127.0.0.1:{port} /a",
                      "http://127.0.0.1:{port}/a?b=c"},
        admitted_case{"HTTP://LOCALHOST:{port}/Path", "localhost:{port} /Path",
                      "http://localhost:{port}/Path"},
        admitted_case{"http://127.0.0.1:{port}", "127.0.0.1:{port} /", "http://127.0.0.1:{port}/"},
        // Browsers read the backslash as the end of the host; the request must not reach the
        // host that a naive reading would find after the "@".
        admitted_case{"http://127.0.0.1:{port}\\@evil.example/", "127.0.0.1:{port} /@evil.example/",
                      "http://127.0.0.1:{port}/@evil.example/"},
        admitted_case{"http://localhost:{port}/caf\xc3\xa9#top", "localhost:{port} /caf\xc3\xa9",
                      "http://localhost:{port}/caf%C3%A9"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct scheme_case {
    const char* url;
    const char* error;
};

class HttpSchemes : public testing::TestWithParam<scheme_case> {};

// Schemes only reach the service's own scheme check when a scope admits them.
TEST_P(HttpSchemes, OtherThanHttpAndHttpsAreNotSupported) {
    http_rig rig({}, "https://vantlex.com", [](grant_table& table) {
        for (const char* pattern : {"ftp://127.0.0.1:*/*", "file:*", "ws://localhost:*/*"}) {
            table.command_scopes[1].allow.push_back({{"url", pattern}});
        }
    });
    const auto answer = rig.start("GET", GetParam().url);
    ASSERT_EQ(answer.type, bridge::answer::kind::failure);
    EXPECT_EQ(answer.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, HttpSchemes,
    testing::Values(scheme_case{"ftp://127.0.0.1:21/file", "scheme ftp not supported"},
                    scheme_case{"FILE:///etc/passwd", "scheme file not supported"},
                    scheme_case{"ws://localhost:9/socket", "scheme ws not supported"},
                    scheme_case{
                        "ftp://evil.example/file",
                        "url not allowed on the configured scope: ftp://evil.example/file"}));

TEST_F(HttpAllowList, ADeniedEntryWinsOverAnAllowedOne) {
    http_rig guarded({}, "https://vantlex.com", [](grant_table& table) {
        table.command_scopes[1].deny.push_back({{"url", "http://127.0.0.1:*/private/*"}});
    });
    const auto refused = server.url("/private/key");
    EXPECT_EQ(guarded.start("GET", refused).error, url_not_allowed_text(refused));
    EXPECT_EQ(guarded.fetch("GET", server.url("/public")).error, "");
}

TEST_F(HttpAllowList, TheCloudOriginIsASettingThatTestsPointAtTheirOwnServer) {
    const auto origin = "https://localhost:" + std::to_string(server.port());
    http_rig pointed({}, origin);
    EXPECT_EQ(pointed.start("GET", origin + "/api/v1/qr-codes").type, bridge::answer::kind::value);
    const auto elsewhere = "https://localhost:" + std::to_string(server.port() + 1) + "/";
    EXPECT_EQ(pointed.start("GET", elsewhere).error, url_not_allowed_text(elsewhere));
}

} // namespace
} // namespace vey::services
