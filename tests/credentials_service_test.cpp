/*
 * Exercises the credentials service against the rig's keyring. get, set and remove take a `key`,
 * and set also a `secret`; each argument is checked before the keyring is touched. The fixture's
 * call helper turns each answer into one JSON value, so success values and error texts are
 * compared alike. The parameterised tables pair each malformed or out-of-scope argument with its
 * exact error and check that the keyring is left as it was, including for lone surrogates that
 * reach the service through the page's raw message.
 */
#include "core/page_requests.hpp"
#include "fake_host.hpp"
#include "services/credentials/credentials_service.hpp"

#include <gtest/gtest.h>

namespace vey::services {
namespace {

using testing_support::bridge_rig;

class CredentialsService : public testing::Test {
protected:
    CredentialsService() { rig.attach(service); }

    // The value answered, or the error text prefixed with "error: ".
    nlohmann::json call(const char* operation, nlohmann::json args) {
        const auto answer = rig.call("credentials", operation, std::move(args));
        if (!answer) {
            // A distinct text so a missing answer cannot pass for a null value or an error.
            return "no answer";
        }
        return answer->type == bridge::answer::kind::failure
                   ? nlohmann::json("error: " + answer->error)
                   : answer->value;
    }

    bridge_rig rig;
    credentials_service service;
    const std::string key = "vey.vantlex.token";
};

TEST_F(CredentialsService, SetsGetsReplacesAndRemovesOneSecret) {
    // A missing entry and a successful set or remove all answer null, so removing an absent key
    // also succeeds.
    EXPECT_EQ(call("get", {{"key", key}}), nullptr);
    EXPECT_EQ(call("set", {{"key", key}, {"secret", "first"}}), nullptr);
    EXPECT_EQ(call("get", {{"key", key}}), "first");
    EXPECT_EQ(call("set", {{"key", key}, {"secret", "second"}}), nullptr);
    EXPECT_EQ(call("get", {{"key", key}}), "second");
    EXPECT_EQ(rig.host->keyring.secrets, (std::map<std::string, std::string>{{key, "second"}}));
    EXPECT_EQ(call("remove", {{"key", key}}), nullptr);
    EXPECT_EQ(call("get", {{"key", key}}), nullptr);
    EXPECT_EQ(call("remove", {{"key", key}}), nullptr);
    EXPECT_TRUE(rig.host->keyring.secrets.empty());
}

// With the keyring unavailable, get answers null even though an entry is stored, remove succeeds
// quietly, and set passes the keyring's failure text on.
TEST_F(CredentialsService, WithoutAKeyringFindsNothingAndCannotStore) {
    rig.host->keyring.secrets[key] = "kept";
    rig.host->keyring.unavailable = true;
    rig.host->keyring.set_failure = "no keyring answered (the Secret Service is not running)";
    EXPECT_EQ(call("get", {{"key", key}}), nullptr);
    EXPECT_EQ(call("set", {{"key", key}, {"secret", "s3cret"}}),
              "error: no keyring answered (the Secret Service is not running)");
    EXPECT_EQ(call("remove", {{"key", key}}), nullptr);
}

TEST_F(CredentialsService, PassesTheKeyringsRefusalOn) {
    // The refusal text reaches the page unchanged for all three operations.
    rig.host->keyring.refusal = "the keyring refused the request: Cannot create an item";
    for (const char* operation : {"get", "set", "remove"}) {
        EXPECT_EQ(call(operation, {{"key", key}, {"secret", "s3cret"}}),
                  "error: the keyring refused the request: Cannot create an item")
            << operation;
    }
}

// A secret of exactly longest_credential_secret bytes is stored and returned whole; the Bounds
// table shows one byte more refused.
TEST_F(CredentialsService, StoresASecretUpToTheBoundWhole) {
    const std::string largest(longest_credential_secret, 't');
    EXPECT_EQ(call("set", {{"key", key}, {"secret", largest}}), nullptr);
    EXPECT_EQ(call("get", {{"key", key}}), largest);
}

struct argument_case {
    const char* operation;
    nlohmann::json args;
    std::string error;
};

class CredentialsArguments : public testing::TestWithParam<argument_case> {};

// The keyring holds the program's entry and one the page has no business with; a refused call
// leaves both as they were.
TEST_P(CredentialsArguments, RefuseMalformedArgumentsWithoutTouchingTheKeyring) {
    bridge_rig rig;
    credentials_service service;
    rig.attach(service);
    const std::map<std::string, std::string> kept{{"vey.vantlex.token", "kept"}, {"k", "kept"}};
    rig.host->keyring.secrets = kept;
    const auto& c = GetParam();
    const auto answer = rig.call("credentials", c.operation, c.args);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, c.error);
    EXPECT_EQ(rig.host->keyring.secrets, kept);
}

const std::string token_key = "vey.vantlex.token";
const std::string long_key(longest_credential_key + 1, 'k');
const std::string nul_text = "expected a text without the character U+0000";

// A missing or non-text key or secret gives "expected a text", a null secret included; an empty
// key or one longer than longest_credential_key gives the length error.
INSTANTIATE_TEST_SUITE_P(
    Calls, CredentialsArguments,
    testing::Values(
        argument_case{"get", nlohmann::json::object(),
                      "invalid args `key` for command `get`: expected a text"},
        argument_case{"get", {{"key", 7}}, "invalid args `key` for command `get`: expected a text"},
        argument_case{"remove",
                      {{"key", ""}},
                      "invalid args `key` for command `remove`: expected a key of 1 to 128 "
                      "characters"},
        argument_case{"set",
                      {{"key", long_key}, {"secret", "x"}},
                      "invalid args `key` for command `set`: expected a key of 1 to 128 "
                      "characters"},
        argument_case{"set",
                      {{"key", token_key}},
                      "invalid args `secret` for command `set`: expected a text"},
        argument_case{"set",
                      {{"key", token_key}, {"secret", nullptr}},
                      "invalid args `secret` for command `set`: expected a text"}));

// Only the entries the grants name, and secrets the size of a token without U+0000.
INSTANTIATE_TEST_SUITE_P(
    Bounds, CredentialsArguments,
    testing::Values(
        argument_case{
            "set", {{"key", "k"}, {"secret", "x"}}, "key not allowed on the configured scope: k"},
        argument_case{"get", {{"key", "k"}}, "key not allowed on the configured scope: k"},
        argument_case{"remove", {{"key", "k"}}, "key not allowed on the configured scope: k"},
        argument_case{"set",
                      {{"key", "vey.vantlex.email"}, {"secret", "x"}},
                      "key not allowed on the configured scope: vey.vantlex.email"},
        argument_case{"get",
                      {{"key", "VEY.VANTLEX.TOKEN"}},
                      "key not allowed on the configured scope: VEY.VANTLEX.TOKEN"},
        argument_case{"set",
                      {{"key", std::string("a\0b", 3)}, {"secret", "x"}},
                      "invalid args `key` for command `set`: " + nul_text},
        argument_case{"set",
                      {{"key", token_key + std::string("\0x", 2)}, {"secret", "x"}},
                      "invalid args `key` for command `set`: " + nul_text},
        argument_case{"remove",
                      {{"key", token_key + std::string(1, '\0')}},
                      "invalid args `key` for command `remove`: " + nul_text},
        argument_case{"set",
                      {{"key", token_key}, {"secret", std::string("abc\0def", 7)}},
                      "invalid args `secret` for command `set`: " + nul_text},
        argument_case{"set",
                      {{"key", token_key}, {"secret", std::string(1, '\0')}},
                      "invalid args `secret` for command `set`: " + nul_text},
        argument_case{
            "set",
            {{"key", token_key}, {"secret", std::string(longest_credential_secret + 1, 't')}},
            "invalid args `secret` for command `set`: expected a secret of at most "
            "65536 bytes"},
        argument_case{"set",
                      {{"key", token_key}, {"secret", std::string(16 << 20, 't')}},
                      "invalid args `secret` for command `set`: expected a secret of at most "
                      "65536 bytes"}));

struct surrogate_case {
    const char* name;
    const char* operation;
    const char* args; // as the page's JSON.stringify writes them
    nlohmann::json answer;
    std::map<std::string, std::string> keyring; // afterwards
};

class CredentialsSurrogates : public testing::TestWithParam<surrogate_case> {};

// A broken string's lone surrogate reaches the operation as U+FFFD; stored so, the secret would
// not be the page's.
TEST_P(CredentialsSurrogates, RefuseALoneSurrogateWhereTheCallsTextHoldsOne) {
    bridge_rig rig;
    credentials_service service;
    rig.attach(service);
    const auto& c = GetParam();
    // Builds the page's raw message: the invocation key under "k", service under "s", operation
    // under "o" and arguments under "a", then sets the local origin and the main window that the
    // grants admit.
    auto in = core::decode_script_message(R"({"k":")" + rig.bridge.key().text() +
                                          R"(","s":"credentials","o":")" + c.operation +
                                          R"(","a":)" + c.args + "}");
    in.origin = bridge::local_origin;
    in.window_label = "main";
    const auto answer = rig.call(std::move(in));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type == bridge::answer::kind::failure ? nlohmann::json(answer->error)
                                                            : answer->value,
              c.answer);
    EXPECT_EQ(rig.host->keyring.secrets, c.keyring);
}

const std::string surrogate_text = "expected a text without a lone surrogate (U+D800 to U+DFFF)";

// The lone surrogate sits alone inside the secret, as a low half right after a valid pair, or at
// the end of the key; each is refused and nothing is stored.
INSTANTIATE_TEST_SUITE_P(
    Texts, CredentialsSurrogates,
    testing::Values(surrogate_case{"HighInSecret",
                                   "set",
                                   R"({"key":"vey.vantlex.token","secret":"tok\ud800en"})",
                                   "invalid args `secret` for command `set`: " + surrogate_text,
                                   {}},
                    surrogate_case{"LowAloneAfterAPair",
                                   "set",
                                   R"({"key":"vey.vantlex.token","secret":"\ud83d\ude00\udc00"})",
                                   "invalid args `secret` for command `set`: " + surrogate_text,
                                   {}},
                    surrogate_case{"InKey",
                                   "get",
                                   R"({"key":"vey.vantlex.token\udbff"})",
                                   "invalid args `key` for command `get`: " + surrogate_text,
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vey::services
