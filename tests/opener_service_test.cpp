#include "fake_host.hpp"
#include "services/opener/opener_service.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

using testing_support::bridge_rig;

struct open_case {
    const char* url;
    bool opened;
};

class OpenerService : public testing::TestWithParam<open_case> {};

TEST_P(OpenerService, OpensOnlyAllowListedUrlsWithTheSystemHandler) {
    bridge_rig rig;
    opener_service opener(true);
    rig.attach(opener);
    const auto& c = GetParam();
    const auto answer = rig.call("opener", "open", nlohmann::json{{"url", c.url}});
    ASSERT_TRUE(answer);
    if (c.opened) {
        EXPECT_EQ(answer->type, bridge::answer::kind::value) << answer->error;
        EXPECT_EQ(rig.host->opened_urls, std::vector<std::string>{c.url});
    } else {
        EXPECT_EQ(answer->error, opener_refusal_text(c.url));
        EXPECT_TRUE(rig.host->opened_urls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, OpenerService,
    testing::Values(open_case{"https://vantlex.com/help", true},
                    open_case{"http://example.com/a b", false},
                    open_case{"mailto:ana@example.com", true}, open_case{"tel:+34600111222", true},
                    open_case{"file:///etc/passwd", false}, open_case{"javascript:alert(1)", false},
                    open_case{"https://example.com/\"; rm -rf ~; echo \"", false},
                    open_case{"https://example.com/$(touch%20x)", true}));

TEST(OpenerService, ReportsAFailingSystemHandler) {
    bridge_rig rig;
    opener_service opener(true);
    rig.attach(opener);
    rig.host->launch_failure = "no handler for this scheme";
    const auto answer = rig.call("opener", "open", nlohmann::json{{"url", "tel:+34600"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, "no handler for this scheme");
}

TEST(OpenerService, OffersTheLinkClickScriptThatCallsOpen) {
    EXPECT_TRUE(opener_service(true).handles_link_clicks());
    EXPECT_FALSE(opener_service(false).handles_link_clicks());
    const std::string script = opener_service::link_click_script();
    EXPECT_NE(script.find("\"opener\", \"open\""), std::string::npos);
}

} // namespace
} // namespace vey::services
