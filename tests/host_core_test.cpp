/*
 * Tests the host core in two layers. The first covers pure helpers: turning a page address into an
 * origin, a script message into an incoming call, an answer into reply text, and a path into an
 * embedded asset. The second builds a host_core over fake_platform with logging services and runs
 * it until the fake window closes. Each fixture test calls build before run and drives the page
 * from on_window_opened, usually posting close_window to the main thread last so earlier answers
 * and channel messages arrive first. A log shared by all logging services records their attach,
 * start and exit steps in the order they happen.
 */
#include "bridge/resources_service.hpp"
#include "core/host_core.hpp"
#include "core/page_requests.hpp"
#include "fake_platform.hpp"
#include "services/credentials/credentials_service.hpp"
#include "services/path/path_service.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

// Defined in another translation unit and linked into the test binary; serve_asset and
// build_app_context both read it.
extern const vey::embedded_assets vey_fixture_assets;

namespace vey::core {
namespace {

using nlohmann::json;
using testing_support::fake_platform;

// --- the pure halves of the page's requests ----------------------------------------------------

struct origin_case {
    // The address to read, the origin origin_of should derive from it, and whether
    // is_local_address treats it as the program's own page.
    const char* address;
    const char* origin;
    bool local;
};

class OriginOf : public testing::TestWithParam<origin_case> {};

TEST_P(OriginOf, DecidesWhetherACallIsTheProgramsOwnPage) {
    // The origin keeps scheme, host and any port or user-info, with scheme and host lowercased,
    // and drops path, query and fragment. A text with no scheme and host gives an empty origin.
    EXPECT_EQ(origin_of(GetParam().address), GetParam().origin);
    EXPECT_EQ(is_local_address(GetParam().address), GetParam().local);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OriginOf,
    testing::Values(origin_case{"vey://localhost/index.html", "vey://localhost", true},
                    origin_case{"vey://localhost", "vey://localhost", true},
                    origin_case{"VEY://LocalHost/x?y#z", "vey://localhost", true},
                    origin_case{"vey://localhost?x", "vey://localhost", true},
                    origin_case{"vey://localhost.evil.example/", "vey://localhost.evil.example",
                                false},
                    origin_case{"vey://localhost:8080/", "vey://localhost:8080", false},
                    origin_case{"https://localhost/", "https://localhost", false},
                    origin_case{"vey://evil@localhost/", "vey://evil@localhost", false},
                    origin_case{"data:text/html,<p>x</p>", "", false},
                    origin_case{"about:blank", "", false}, origin_case{"://localhost/", "", false},
                    origin_case{"", "", false}));

struct message_case {
    // The name becomes the test's name; text is the raw message, and the rest are the fields
    // decode_script_message should read from it.
    const char* name;
    const char* text;
    const char* key;
    const char* service;
    const char* operation;
    json args;
};

class ScriptMessage : public testing::TestWithParam<message_case> {};

TEST_P(ScriptMessage, IsReadWithoutTrustingItsShape) {
    // Each of k, s, o and a is read on its own: a field of the wrong type is left empty without
    // spoiling the others. The body is the a value as given, or an empty object when a is missing
    // or the text is unreadable.
    const auto call = decode_script_message(GetParam().text);
    EXPECT_EQ(call.key, GetParam().key);
    EXPECT_EQ(call.service, GetParam().service);
    EXPECT_EQ(call.operation, GetParam().operation);
    EXPECT_EQ(std::get<json>(call.body), GetParam().args);
}

// A wrong-typed field empties only itself, and an array argument passes through unchanged. A
// non-object or unparsable text gives an entirely empty call. A lone surrogate escape, high or
// low, becomes U+FFFD, while a valid pair becomes its four-byte character. Seventy brackets inside
// a string are text, not nesting, so they don't count against the depth limit. The lambda after
// the values names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Messages, ScriptMessage,
    testing::Values(
        message_case{"whole", R"({"k":"K","s":"path","o":"join","a":{"paths":["a"]}})", "K", "path",
                     "join", json{{"paths", {"a"}}}},
        message_case{"no_args", R"({"k":"K","s":"sql","o":"close"})", "K", "sql", "close",
                     json::object()},
        message_case{"key_a_number", R"({"k":1,"s":"sql","o":"close"})", "", "sql", "close",
                     json::object()},
        message_case{"key_null", R"({"k":null})", "", "", "", json::object()},
        message_case{"service_a_number", R"({"k":"x","s":1})", "x", "", "", json::object()},
        message_case{"operation_a_list", R"({"k":"x","o":[]})", "x", "", "", json::object()},
        message_case{"args_not_an_object", R"({"k":"x","a":[1]})", "x", "", "", json::array({1})},
        message_case{"not_an_object", R"(["k","s"])", "", "", "", json::object()},
        message_case{"not_json", "{k:", "", "", "", json::object()},
        // JSON.stringify escapes a lone surrogate; the call still reaches the bridge.
        message_case{"lone_high_surrogate", R"({"k":"K","s":"p","o":"j","a":{"t":"a\ud800b"}})",
                     "K", "p", "j",
                     json{{"t", "a\xef\xbf\xbd"
                                "b"}}},
        message_case{"lone_low_surrogate_last", R"({"k":"K","a":{"t":"\udc00"}})", "K", "", "",
                     json{{"t", "\xef\xbf\xbd"}}},
        message_case{"pair_kept", R"({"k":"K","a":{"t":"\ud83d\ude00\ud800"}})", "K", "", "",
                     json{{"t", "\xf0\x9f\x98\x80\xef\xbf\xbd"}}},
        message_case{
            "brackets_in_strings_are_not_depth",
            R"({"k":"K","a":{"t":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}})",
            "K", "", "", json{{"t", std::string(70, '[')}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptMessage, RefusesArgumentsNestedTooDeeplyWithoutRecursingIntoThem) {
    // One million nested arrays, far past max_argument_depth; the test expects the refusal without
    // the reader recursing once per level.
    constexpr std::size_t depth = 1'000'000;
    const auto text = R"({"k":"K","s":"path","o":"join","a":)" + std::string(depth, '[') +
                      std::string(depth, ']') + "}";
    const auto call = decode_script_message(text);
    EXPECT_EQ(call.key, "K");
    EXPECT_EQ(call.service, "path");
    // The key and service are still read; only the arguments are refused, and they are replaced by
    // an empty object.
    EXPECT_EQ(call.refusal, too_deep_text);
    EXPECT_EQ(std::get<json>(call.body), json::object());
    // The deepest arguments that are still read.
    const auto deepest = R"({"k":"K","a":)" + std::string(max_argument_depth, '[') +
                         std::string(max_argument_depth, ']') + "}";
    EXPECT_EQ(decode_script_message(deepest).refusal, "");
    EXPECT_EQ(json_depth(deepest), max_argument_depth + 1);
}

// {"k":"K","s":"sql","o":"execute","a":{"t":"xxx…"}} of exactly `size` bytes.
std::string page_message(std::size_t size) {
    // The padding is size minus head and tail, so the whole text is exactly size bytes; size must
    // be at least head.size() + tail.size().
    const std::string head = R"({"k":"K","s":"sql","o":"execute","a":{"t":")";
    const std::string tail = R"("}})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

struct oversized_case {
    // The name becomes the test's name; the rest give the text's maker and the key, operation and
    // refusal the call should carry.
    const char* name;
    std::string (*text)(); // made when the case runs: it is large
    const char* key;
    const char* operation;
    const char* refusal;
};

class OversizedMessage : public testing::TestWithParam<oversized_case> {};

// Past the bound only a message's head is read, never its arguments: the page's own layout
// still gets an answer (once its key is checked), and anything else is dropped as text that
// cannot be read.
TEST_P(OversizedMessage, IsNotParsedPastTheBound) {
    const auto& c = GetParam();
    const auto call = decode_script_message(c.text());
    EXPECT_EQ(call.key, c.key);
    EXPECT_EQ(call.operation, c.operation);
    EXPECT_EQ(call.refusal, c.refusal);
    EXPECT_EQ(std::get<json>(call.body), json::object());
}

// PageLayout is one byte past longest_script_message in the page's own field order, with k and o
// ahead of a, so the key and operation are still read and the call is refused as too large.
// ArgumentsFirst places a before k, so the part read within the bound holds no key or operation,
// and the call comes back empty, with no refusal.
INSTANTIATE_TEST_SUITE_P(
    Bound, OversizedMessage,
    testing::Values(oversized_case{"PageLayout",
                                   [] { return page_message(longest_script_message + 1); }, "K",
                                   "execute", too_large_text},
                    oversized_case{"ArgumentsFirst",
                                   [] {
                                       return R"({"a":{"t":")" +
                                              std::string(longest_script_message, 'x') +
                                              R"("},"k":"K","o":"execute"})";
                                   },
                                   "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptReply, CarriesAValueAnErrorOrTheTicketOfRawBytes) {
    // keep stores each byte answer and returns the count so far as its ticket, so the first byte
    // answer is ticket "1".
    std::vector<bridge::bytes> kept;
    const auto keep = [&kept](bridge::bytes bytes) {
        kept.push_back(std::move(bytes));
        return std::to_string(kept.size());
    };
    // A value is wrapped under ok and a failure under err. Bytes never enter the text: only the
    // ticket from keep appears, and the bytes themselves end up in kept.
    EXPECT_EQ(script_reply_text(bridge::answer::of({{"a", 1}}), keep), R"({"ok":{"a":1}})");
    EXPECT_EQ(script_reply_text(bridge::answer::failure("no"), keep), R"({"err":"no"})");
    EXPECT_EQ(script_reply_text(bridge::answer::of_bytes({1, 2}), keep), R"({"bytes":"1"})");
    EXPECT_EQ(kept, (std::vector<bridge::bytes>{{1, 2}}));
    // A bad byte in a text is replaced, never thrown on.
    EXPECT_EQ(script_reply_text(bridge::answer::failure("a\xff"), keep),
              "{\"err\":\"a\xef\xbf\xbd\"}");
}

TEST(ServeAsset, AnswersTheEmbeddedFileOrWhyNot) {
    const auto page = serve_asset(vey_fixture_assets, "/");
    ASSERT_TRUE(page) << page.error_text();
    // Only the first nine characters are compared, so a parameter such as a charset may follow
    // text/html.
    EXPECT_EQ(page->mime.substr(0, 9), "text/html");
    EXPECT_FALSE(page->bytes.empty());
    // Unknown paths fall back to the start page, as a single-page interface needs.
    const auto unknown = serve_asset(vey_fixture_assets, "/no/such/file.png");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->bytes, page->bytes);
    // An empty asset set has no start page to fall back on, so it fails with not_in_assets_text.
    EXPECT_EQ(serve_asset(embedded_assets{}, "/").error_text(), not_in_assets_text);
}

// --- the core on a fake back end ----------------------------------------------------------------

// A service that writes what happens to it into a shared log and can stream over a channel as
// the updater's download does.
class logging_service : public bridge::service {
public:
    // Every instance appends to the same log, so lines from several services interleave in the
    // order the core calls them.
    logging_service(std::string name, std::shared_ptr<std::vector<std::string>> log,
                    std::string script = {})
        : m_name(std::move(name)), m_log(std::move(log)), m_script(std::move(script)) {}

    std::string_view name() const override { return m_name; }
    // Registers one operation under the service's own name. It reads the channel id from the
    // onEvent argument and opens that channel. On a worker it then sends two events, ends the
    // channel, and only then replies done, so the channel messages are queued before the reply.
    void attach(bridge::service_host& host, bridge::operation_table& operations) override {
        m_log->push_back("attach " + m_name);
        operations.add(m_name, "download-and-install",
                       [&host](bridge::call call, bridge::reply reply) {
                           const auto id = bridge::channel_id(call.args().at("onEvent"));
                           auto channel = host.open_channel(*id);
                           // channel and reply are captured by value, so both outlive the handler
                           // that opened them; mutable lets the lambda call non-const members on
                           // its copies.
                           host.run_on_worker([channel, reply]() mutable {
                               channel.send({{"event", "Started"}});
                               channel.send({{"event", "Progress"}, {"chunkLength", 10}});
                               channel.end();
                               reply.ok("done");
                           });
                       });
    }
    result<void> start() override {
        m_log->push_back("start " + m_name);
        return {};
    }
    void exit() override { m_log->push_back("exit " + m_name); }
    // Empty unless a script is passed in, so in this fixture only the opener adds a page script.
    std::string_view page_script() const override { return m_script; }

private:
    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_log;
    std::string m_script;
};

class HostCore : public testing::Test {
protected:
    // The window service is registered as a platform builtin. Opener, updater, sql and credentials
    // are app services, and path and resources are app builtins. The folders and GL painting set
    // here are what the window tests read back.
    HostCore() {
        auto backend = std::make_unique<fake_platform>();
        // The raw pointer is taken before the unique_ptr moves into the core, which then owns the
        // platform; it stays valid only while core exists.
        platform = backend.get();
        platform->builtins.push_back(std::make_unique<logging_service>("window", log));
        app_builder builder;
        builder.register_service(std::make_unique<logging_service>("opener", log, "opener script"))
            .register_service(std::make_unique<logging_service>("updater", log))
            .register_service(std::make_unique<logging_service>("sql", log))
            .register_service(std::make_unique<services::credentials_service>());
        builder.register_builtin(std::make_unique<services::path_service>())
            .register_builtin(std::make_unique<bridge::resources_service>());
        host_settings settings;
        settings.local_folder = "/profile/here";
        settings.web_view_cache_folder = "/profile/here/cache";
        settings.web_view_painting = painting::gl;
        core =
            std::make_unique<host_core>(std::move(builder), build_app_context(vey_fixture_assets),
                                        std::move(settings), std::move(backend));
    }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    fake_platform* platform = nullptr;
    std::unique_ptr<host_core> core;
};

// The expected log shows the order. All four services attach, then all start, with the platform's
// window after the three app services. Their exits run in the same order, and only after the
// window closes.
TEST_F(HostCore, StartsInRegistrationOrderAndRunsEveryExitStepOnceAfterTheWindowCloses) {
    ASSERT_TRUE(core->build());
    bool after_ran = false;
    platform->on_window_opened = [&](fake_platform&) {
        log->push_back("window open");
        // The callback passed to request_exit must run after the platform is released, and
        // after_ran proves it ran at all.
        core->request_exit([&] {
            EXPECT_TRUE(platform->released);
            after_ran = true;
        });
    };
    const auto code = core->run();
    ASSERT_TRUE(code) << code.error_text();
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(after_ran);
    EXPECT_EQ(*log, (std::vector<std::string>{
                        "attach opener", "attach updater", "attach sql", "attach window",
                        "start opener", "start updater", "start sql", "start window", "window open",
                        "exit opener", "exit updater", "exit sql", "exit window"}));
}

TEST_F(HostCore, OpensTheWindowWithThePageScriptsInOrderAndTheProfileFolder) {
    ASSERT_TRUE(core->build());
    platform->on_window_opened = [](fake_platform& backend) { backend.close_window(); };
    ASSERT_TRUE(core->run());
    // window is read after run returns, so it holds what the core asked the platform for when
    // opening.
    const auto& window = *platform->window;
    EXPECT_EQ(window.settings->label, "main");
    EXPECT_EQ(window.profile_folder, "/profile/here");
    EXPECT_EQ(window.cache_folder, "/profile/here/cache");
    // The bridge script comes first and carries the page key, the opener's script follows, and the
    // third script comes last.
    ASSERT_EQ(window.page_scripts.size(), 3u);
    EXPECT_EQ(window.page_scripts[0], "bridge(" + platform->key() + ")");
    // The key the bridge script embeds is 32 characters long.
    EXPECT_EQ(platform->key().size(), 32u);
    EXPECT_EQ(window.page_scripts[1], "opener script");
    EXPECT_EQ(window.page_scripts[2], "shell script");
}

// The painting resolved with the settings reaches the web view through the window request.
TEST_F(HostCore, OpensTheWindowWithTheTestsPainting) {
    ASSERT_TRUE(core->build());
    platform->on_window_opened = [](fake_platform& backend) { backend.close_window(); };
    ASSERT_TRUE(core->run());
    EXPECT_EQ(platform->window->web_view_painting, painting::gl);
}

TEST_F(HostCore, CarriesAChannelFromAServiceToThePageInOrderWithItsEnd) {
    ASSERT_TRUE(core->build());
    std::optional<bridge::answer> answer;
    platform->on_window_opened = [&](fake_platform& backend) {
        // {"__channel": 7} is the form channel_id reads as channel 7.
        backend.call("updater", "download-and-install", {{"onEvent", {{"__channel", 7}}}},
                     [&](bridge::answer a) {
                         answer = std::move(a);
                         // Channel messages posted before the answer have arrived by now.
                         backend.post_to_main([&backend] { backend.close_window(); });
                     });
    };
    ASSERT_TRUE(core->run());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, "done");
    ASSERT_EQ(platform->channel_messages.size(), 3u);
    // Messages on channel 7 are numbered from zero in the order sent, and the {"__end": true}
    // message written by channel.end comes last.
    const std::vector<json> expected{
        {{"event", "Started"}}, {{"event", "Progress"}, {"chunkLength", 10}}, {{"__end", true}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(platform->channel_messages[i].id, 7u);
        EXPECT_EQ(platform->channel_messages[i].index, i);
        EXPECT_EQ(platform->channel_messages[i].message, expected[i]);
    }
}

// Four calls in a row. One with the right key but another origin is refused by the ACL. A local
// path.join answers a/b. An operation the updater never added is not found. Deeply nested
// arguments are refused with too_deep_text.
TEST_F(HostCore, RefusesCallsFromAnotherOriginAndAnswersUnknownOperations) {
    ASSERT_TRUE(core->build());
    std::vector<std::string> errors;
    platform->on_window_opened = [&](fake_platform& backend) {
        bridge::incoming_call remote;
        remote.key = backend.key();
        remote.service = "path";
        remote.operation = "join";
        remote.body = json{{"paths", {"a", "b"}}};
        // Only the origin differs from a page call: the key is right and the label is main, so the
        // refusal comes from the origin alone.
        remote.origin = origin_of("https://vantlex.com/page");
        remote.window_label = "main";
        backend.window->page->bridge().submit(std::move(remote),
                                              [&](bridge::answer a) { errors.push_back(a.error); });
        backend.call("path", "join", {{"paths", {"a", "b"}}},
                     [&](bridge::answer a) { errors.push_back(a.value.get<std::string>()); });
        backend.call("updater", "check", json::object(),
                     [&](bridge::answer a) { errors.push_back(a.error); });
        auto deep =
            decode_script_message(R"({"k":")" + backend.key() + R"(","s":"path","o":"join","a":)" +
                                  std::string(100, '[') + std::string(100, ']') + "}");
        // decode_script_message fills only the message's own fields, so origin and label are set
        // by hand to a local page in main; that leaves the depth as the only reason for the
        // refusal.
        deep.origin = bridge::local_origin;
        deep.window_label = "main";
        backend.window->page->bridge().submit(std::move(deep),
                                              [&](bridge::answer a) { errors.push_back(a.error); });
        backend.post_to_main([&backend] { backend.close_window(); });
    };
    ASSERT_TRUE(core->run());
    // The answers come in the order the calls were made.
    EXPECT_EQ(errors, (std::vector<std::string>{"Command path.join not allowed by ACL", "a/b",
                                                "Command updater.check not found", too_deep_text}));
}

// A keyring that never answers (a stopped daemon, an unlock prompt left open) holds more calls
// than the host has workers: the other services still answer, and the exit does not wait for
// the keyring; the calls it drops answer that they gave no answer.
TEST_F(HostCore, AnswersOtherCallsAndExitsWhileKeyringCallsWait) {
    ASSERT_TRUE(core->build());
    // With silent set, the fake keyring never answers the credentials calls.
    platform->keyring.silent = true;
    // Two more calls than there are worker threads, so the waiting keyring calls could occupy
    // every worker if each held one.
    constexpr std::size_t waiting = worker_threads + 2;
    std::vector<std::string> keyring_answers;
    std::optional<bridge::answer> other;
    std::size_t held = 0;
    platform->on_window_opened = [&](fake_platform& backend) {
        for (std::size_t i = 0; i < waiting; ++i) {
            backend.call("credentials", "get", {{"key", "vey.vantlex.token"}},
                         [&](bridge::answer a) { keyring_answers.push_back(a.error); });
        }
        backend.call("updater", "download-and-install", {{"onEvent", {{"__channel", 7}}}},
                     [&](bridge::answer a) {
                         other = std::move(a);
                         // Read when the updater answers, so it shows every keyring call was still
                         // waiting while the other service answered.
                         held = backend.keyring.waiting_calls();
                         backend.post_to_main([&backend] { backend.close_window(); });
                     });
    };
    ASSERT_TRUE(core->run());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->value, "done");
    EXPECT_EQ(held, waiting);
    // At exit, each dropped keyring call is answered that it gave no answer.
    EXPECT_EQ(keyring_answers,
              std::vector<std::string>(waiting, "Command credentials.get gave no answer"));
}

TEST_F(HostCore, ReportsAWindowThatCouldNotBeMadeWithoutRunningTheExitSteps) {
    ASSERT_TRUE(core->build());
    // A window error makes opening fail, so the core never runs its page.
    platform->window_error = "the web view could not be created";
    const auto code = core->run();
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error_text(), "the web view could not be created");
    // No exit step runs when the window could not be made; sql's exit stands for all of them.
    EXPECT_EQ(std::count(log->begin(), log->end(), "exit sql"), 0);
}

} // namespace
} // namespace vey::core

namespace vey::core {
namespace {

// Random texts around the message format: cut, spliced and byte-flipped messages, random bytes,
// random nesting. The reader must never throw, and a well-formed message must keep its key.
TEST(ScriptMessage, ReadsRandomTextsWithoutThrowing) {
    // A fixed seed, so every run sees the same 5,000 texts and a failure can be repeated.
    std::mt19937 random(20261216);
    const std::vector<std::string> seeds{
        R"({"k":"0123456789abcdef0123456789abcdef","s":"path","o":"join","a":{"paths":["a"]}})",
        R"({"k":"K","s":"sql","o":"select","a":{"db":"sqlite:vey.db","values":[1,"x",null]}})",
        R"({"k":"K","a":{"t":"\ud83d\ude00\u0000\"\\"}})", R"([{"k":1},{"s":[]}])", R"("k")"};
    // Structural JSON characters, escape letters, hex digits, the field letters and a space, plus
    // several non-ASCII bytes.
    const std::string alphabet = "{}[]\":,\\u0123456789abcdefkso \xff\xc3\xa9\xed\xa0\x80";
    std::size_t read = 0;
    std::size_t keyed = 0;
    for (int round = 0; round < 5'000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        switch (random() % 4) {
        case 0: // cut
            // The modulus of size + 1 allows cutting to nothing or keeping the whole text.
            text.resize(random() % (text.size() + 1));
            break;
        case 1: // flip bytes
            for (int n = 0; n < 4; ++n) {
                // Every seed is non-empty and this case starts from a seed, so the index is always
                // in range.
                text[random() % text.size()] = alphabet[random() % alphabet.size()];
            }
            break;
        case 2: // random text
            text.clear();
            for (std::size_t n = random() % 64; n > 0; --n) {
                text += alphabet[random() % alphabet.size()];
            }
            break;
        default: // deep arguments
            // Up to 1023 levels, so some texts fall within the depth limit and others past it.
            const auto depth = random() % 1024;
            text = R"({"k":"K","a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
            break;
        }
        bridge::incoming_call call;
        ASSERT_NO_THROW(call = decode_script_message(text)) << text;
        ++read;
        // With exceptions off, unreadable text parses to a discarded value, which is not an
        // object. Only texts the library itself reads as an object with a string k are held to
        // keeping their key.
        const auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (parsed.is_object() && parsed.contains("k") && parsed["k"].is_string()) {
            EXPECT_EQ(call.key, parsed["k"].get<std::string>()) << text;
            ++keyed;
        }
    }
    // Every round reached this point, so no text threw.
    EXPECT_EQ(read, 5'000u);
    EXPECT_GT(keyed, 250u); // the cases did reach well-formed messages too
}

} // namespace
} // namespace vey::core
