/*
 * Checks the argument readers the bridge's commands use. resource_id_argument accepts only a whole
 * number from 0 to 4294967295 under `rid`, and any other shape gives one fixed error naming the
 * argument and the command, including a fraction, text, a missing key or arguments that are not an
 * object. text_argument and text_list_argument are checked the same way, and their errors name
 * what was expected.
 */
#include "bridge/arguments.hpp"

#include <gtest/gtest.h>

namespace vey::bridge {
namespace {

using nlohmann::json;

// A null `error` means the read must succeed and equal `rid`; otherwise `rid` is unused and the
// error text must match exactly.
struct rid_case {
    const char* name;
    json args;
    const char* error; // nullptr: read as `rid`
    std::uint32_t rid;
};

class ResourceIdArgument : public testing::TestWithParam<rid_case> {};

TEST_P(ResourceIdArgument, ReadsWholeNumbersThatFitAnId) {
    const auto read = resource_id_argument(GetParam().args, "send");
    if (GetParam().error) {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error_text(), GetParam().error);
    } else {
        ASSERT_TRUE(read) << read.error_text();
        EXPECT_EQ(*read, GetParam().rid);
    }
}

constexpr const char* not_a_rid = "invalid args `rid` for command `send`: expected a resource id";

// The bounds are exact: 4294967295 is read, while 4294967296 and -1, one past each end, get the
// same refusal as text or a fraction.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceIdArgument,
    testing::Values(rid_case{"one", {{"rid", 1}}, nullptr, 1},
                    // 0 is an id the table never hands out: "resource id 0 is invalid" follows.
                    rid_case{"zero", {{"rid", 0}}, nullptr, 0},
                    rid_case{"largest", {{"rid", 4294967295u}}, nullptr, 4294967295u},
                    rid_case{"too_large", {{"rid", 4294967296u}}, not_a_rid, 0},
                    rid_case{"negative", {{"rid", -1}}, not_a_rid, 0},
                    rid_case{"fraction", {{"rid", 1.5}}, not_a_rid, 0},
                    rid_case{"text", {{"rid", "1"}}, not_a_rid, 0},
                    rid_case{"missing", json::object(), not_a_rid, 0},
                    rid_case{"arguments_not_an_object", json::array({1}), not_a_rid, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextArguments, ReadTextsAndListsOfTextsOrNameTheArgument) {
    const json args = {{"url", "https://x"}, {"paths", {"a", "b"}}, {"mixed", {"a", 1}}};
    EXPECT_EQ(*text_argument(args, "url", "open"), "https://x");
    EXPECT_EQ(text_argument(args, "paths", "open").error_text(),
              "invalid args `paths` for command `open`: expected a text");
    EXPECT_EQ(*text_list_argument(args, "paths", "join"), (std::vector<std::string>{"a", "b"}));
    // "mixed" holds a number among texts, "url" is a single text rather than a list, and "absent"
    // is missing; all three get the same error.
    for (const char* key : {"mixed", "url", "absent"}) {
        EXPECT_EQ(text_list_argument(args, key, "join").error_text(),
                  "invalid args `" + std::string(key) +
                      "` for command `join`: expected a list of texts");
    }
    EXPECT_EQ(invalid_resource_text(7), "resource id 7 is invalid");
}

} // namespace
} // namespace vey::bridge
