// URLs as libcurl reads them: where a Location leads, and which URLs share an origin.

#include "net/curl_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vey::net {
namespace {

struct location_case {
    const char* location;
    const char* resolved;
};

class ResolveLocation : public testing::TestWithParam<location_case> {};

TEST_P(ResolveLocation, AgainstTheUrlOfTheResponse) {
    EXPECT_EQ(resolve_location("http://127.0.0.1:8080/dir/page?x=1", GetParam().location),
              GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, ResolveLocation,
    testing::Values(location_case{"/next", "http://127.0.0.1:8080/next"},
                    location_case{"next", "http://127.0.0.1:8080/dir/next"},
                    location_case{"../up/x?y=1", "http://127.0.0.1:8080/up/x?y=1"},
                    location_case{"?q=2", "http://127.0.0.1:8080/dir/page?q=2"},
                    location_case{"/a/./b/../c", "http://127.0.0.1:8080/a/c"},
                    location_case{"//localhost:9/p", "http://localhost:9/p"},
                    location_case{"HTTPS://Vantlex.com/x", "https://Vantlex.com/x"},
                    location_case{"/sp ace", "http://127.0.0.1:8080/sp%20ace"},
                    location_case{"mailto:x@y", "mailto:x@y"},
                    // Not a URL libcurl reads: handed on unchanged, for the target check to refuse.
                    location_case{"//", "//"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct origin_case {
    const char* a;
    const char* b;
    bool same;
};

class SameOrigin : public testing::TestWithParam<origin_case> {};

TEST_P(SameOrigin, ComparesSchemeHostAndPort) {
    EXPECT_EQ(same_origin(GetParam().a, GetParam().b), GetParam().same)
        << GetParam().a << " " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SameOrigin,
    testing::Values(origin_case{"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?c", true},
                    origin_case{"https://vantlex.com/a", "HTTPS://VANTLEX.COM:443/b", true},
                    origin_case{"http://localhost/a", "http://localhost:80/b", true},
                    origin_case{"http://localhost:80/a", "https://localhost:80/a", false},
                    origin_case{"http://localhost:80/a", "http://localhost:81/a", false},
                    origin_case{"http://localhost/a", "http://127.0.0.1/a", false},
                    origin_case{"http://u@localhost/a", "http://localhost/a", false},
                    origin_case{"/a", "/a", false}));

TEST(CurlOrigin, IsTheSchemeTheHostInLowerCaseAndThePort) {
    const auto origin = curl_origin("HTTPS://Vantlex.COM/api/v1");
    ASSERT_TRUE(origin) << origin.error_text();
    EXPECT_EQ(*origin, (url_origin{"https", "vantlex.com", 443}));
    EXPECT_EQ(curl_origin("http://user:secret@localhost/").error_text(), "unreadable url");
}

} // namespace
} // namespace vey::net
