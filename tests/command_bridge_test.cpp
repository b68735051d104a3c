/*
 * Drives the command bridge through the test rig. A page call is checked against the allowed
 * commands, its window and its origin, then handed to the operation a service added, and the
 * operation's reply comes back as an answer. The other tests cover the pieces around that path:
 * answers sent from worker threads waiting for the host's drain, calls with a wrong invocation key
 * being dropped, call bodies, channels that number their messages, the resource table and the
 * resources service that free host objects by id, and the registry's start and exit order.
 */
#include "bridge/resources_service.hpp"
#include "fake_host.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vey {
namespace {

using testing_support::bridge_rig;

// A service that answers every call with its own name and the JSON arguments it was given.
class echo_service : public bridge::service {
public:
    std::string_view name() const override { return "sql"; }
    void attach(bridge::service_host&, bridge::operation_table& operations) override {
        // Counts runs so the refusal tests can show the operation never ran; the reply echoes the
        // call's name and arguments so the admitted-call test can see what was passed in.
        operations.add("sql", "execute", [this](bridge::call call, bridge::reply reply) {
            ++calls;
            reply.ok({{"name", call.name}, {"args", call.args()}});
        });
        operations.add("sql", "select", [](bridge::call, bridge::reply reply) {
            // Replies from another thread, joined before the handler returns; the delivery test
            // then expects the answer to arrive only at drain, on the test's own thread.
            std::thread([reply]() mutable { reply.ok("from a worker"); }).join();
        });
        // Lets its reply go unused; the test expects the bridge still to answer, with a failure.
        operations.add("sql", "close", [](bridge::call, bridge::reply) {});
    }
    int calls = 0;
};

struct refusal_case {
    const char* service;
    const char* operation;
    const char* window;
    const char* origin;
    const char* error;
};

class BridgeRefusal : public testing::TestWithParam<refusal_case> {};

TEST_P(BridgeRefusal, AnswersTheRefusalTextWithoutRunningTheService) {
    bridge_rig rig;
    echo_service sql;
    rig.attach(sql);
    const auto& c = GetParam();
    // The page's call, but from the case's window and origin.
    auto in = rig.page_call(c.service, c.operation);
    in.window_label = c.window;
    in.origin = c.origin;
    const auto answer = rig.call(std::move(in));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, bridge::answer::kind::failure);
    EXPECT_EQ(answer->error, c.error);
    EXPECT_EQ(sql.calls, 0);
}

// Each row departs from the normal window "main" and the local origin in one field: a command
// outside the grants, another window, a foreign origin, an origin that only begins like the local
// one, or an empty origin all give "not allowed by ACL", while an operation no attached service
// added gives "not found".
INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeRefusal,
    testing::Values(
        refusal_case{"process", "exit", "main", "vey://localhost",
                     "Command process.exit not allowed by ACL"},
        refusal_case{"fs", "remove", "main", "vey://localhost",
                     "Command fs.remove not allowed by ACL"},
        refusal_case{"sql", "execute", "other", "vey://localhost",
                     "Command sql.execute not allowed by ACL"},
        refusal_case{"sql", "execute", "main", "https://vantlex.com",
                     "Command sql.execute not allowed by ACL"},
        refusal_case{"sql", "execute", "main", "vey://localhost.evil",
                     "Command sql.execute not allowed by ACL"},
        refusal_case{"sql", "execute", "main", "", "Command sql.execute not allowed by ACL"},
        refusal_case{"sql", "load", "main", "vey://localhost", "Command sql.load not found"},
        refusal_case{"window", "theme", "main", "vey://localhost",
                     "Command window.theme not found"}));

TEST(Bridge, HandsAnAdmittedCallToItsOperationWithItsArguments) {
    bridge_rig rig;
    echo_service sql;
    rig.attach(sql);
    // The arguments go in as JSON and come back under "args", and the call's name arrives joined
    // as service.operation.
    const auto answer = rig.call("sql", "execute", nlohmann::json{{"db", "sqlite:vey.db"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, bridge::answer::kind::value);
    EXPECT_EQ(answer->value,
              (nlohmann::json{{"name", "sql.execute"}, {"args", {{"db", "sqlite:vey.db"}}}}));
    EXPECT_EQ(sql.calls, 1);
}

TEST(Bridge, DeliversAnAnswerSentFromAnotherThreadOnTheMainThread) {
    bridge_rig rig;
    echo_service sql;
    rig.attach(sql);
    std::optional<std::thread::id> delivered_on;
    rig.bridge.submit(rig.page_call("sql", "select"),
                      [&](bridge::answer) { delivered_on = std::this_thread::get_id(); });
    // submit returns before the worker's answer is delivered; only drain runs the queued delivery,
    // and it runs on the calling thread.
    EXPECT_FALSE(delivered_on) << "the answer must wait for the main loop";
    rig.host->drain();
    EXPECT_EQ(delivered_on, std::this_thread::get_id());
}

TEST(Bridge, AnswersACallWhoseOperationDroppedItsReply) {
    bridge_rig rig;
    echo_service sql;
    rig.attach(sql);
    const auto answer = rig.call("sql", "close");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, bridge::answer::kind::failure);
}

TEST(Bridge, DropsACallWithoutTheKeyAndReportsItWithoutEitherKey) {
    // Three wrong keys, one of them empty, each presented to a fresh rig so no state carries
    // between them.
    const char* presented_keys[] = {"", "00000000000000000000000000000000", "not-a-key"};
    for (const char* presented : presented_keys) {
        bridge_rig rig;
        echo_service sql;
        rig.attach(sql);
        auto in = rig.page_call("sql", "execute");
        in.key = presented;
        bool answered = false;
        // Stderr is captured to check that the report names the invocation key but holds neither
        // the bridge's real key nor the presented one; the empty key skips that last check because
        // find("") matches at position 0.
        testing::internal::CaptureStderr();
        const auto outcome =
            rig.bridge.submit(std::move(in), [&](bridge::answer) { answered = true; });
        rig.host->drain();
        const auto report = testing::internal::GetCapturedStderr();
        // Dropped means no answer at all, not a failure answer: the callback must not run, even
        // after drain.
        EXPECT_EQ(outcome, bridge::command_bridge::outcome::dropped);
        EXPECT_FALSE(answered);
        EXPECT_EQ(sql.calls, 0);
        EXPECT_NE(report.find("invocation key"), std::string::npos);
        EXPECT_EQ(report.find(rig.bridge.key().text()), std::string::npos);
        if (*presented) {
            EXPECT_EQ(report.find(presented), std::string::npos);
        }
    }
}

// whole_bytes gives the full bytes for a streamed body (all 100000, read through a memory_stream)
// and for raw bytes, but nothing for a JSON body.
TEST(CallBody, HandsAnyRawBodyOverWhole) {
    std::string text(100000, 'x');
    bridge::call_body streamed = bridge::streamed_bytes(
        std::make_shared<bridge::memory_stream>(bridge::bytes(text.begin(), text.end())));
    EXPECT_EQ(bridge::whole_bytes(streamed), bridge::bytes(text.begin(), text.end()));
    bridge::call_body raw = bridge::bytes{1, 2};
    EXPECT_EQ(bridge::whole_bytes(raw), (bridge::bytes{1, 2}));
    bridge::call_body json = nlohmann::json{{"rid", 3}};
    EXPECT_FALSE(bridge::whole_bytes(json));
}

// Sixteen bytes written as lowercase hex give 32 characters; matches needs the whole text, so a
// 31-character prefix is refused.
TEST(InvocationKey, IsSixteenFreshRandomBytesPerRun) {
    const auto first = bridge::invocation_key::draw();
    const auto second = bridge::invocation_key::draw();
    EXPECT_EQ(first.text().size(), 32u);
    EXPECT_EQ(first.text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first.text(), second.text());
    EXPECT_TRUE(first.matches(first.text()));
    EXPECT_FALSE(first.matches(second.text()));
    EXPECT_FALSE(first.matches(first.text().substr(0, 31)));
}

// The end message takes the next index, 2, after the two sends; a send or end after end adds
// nothing, so exactly three messages are kept.
TEST(Channel, NumbersMessagesInOrderAndEndsWithTheIndexAfterTheLast) {
    bridge_rig rig;
    auto channel = rig.host->open_channel(77);
    channel.send({{"event", "Started"}});
    channel.send({{"event", "Progress"}});
    channel.end();
    channel.send("too late");
    channel.end();
    const auto& sent = rig.host->channel_messages;
    ASSERT_EQ(sent.size(), 3u);
    for (std::uint64_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, 77u);
        EXPECT_EQ(sent[i].index, i);
    }
    EXPECT_EQ(sent[1].message, (nlohmann::json{{"event", "Progress"}}));
    EXPECT_EQ(sent[2].message, (nlohmann::json{{"__end", true}}));
}

// Eight threads each hold a copy of one channel and send 100 messages; the 800 kept messages must
// carry indices 0 to 799 in order, none repeated or skipped.
TEST(Channel, KeepsEveryIndexOnceWhenSentFromManyThreads) {
    bridge_rig rig;
    auto channel = rig.host->open_channel(5);
    std::vector<std::thread> senders;
    for (int t = 0; t < 8; ++t) {
        senders.emplace_back([channel]() mutable {
            for (int i = 0; i < 100; ++i) {
                channel.send(i);
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    const auto& sent = rig.host->channel_messages;
    ASSERT_EQ(sent.size(), 800u);
    for (std::uint64_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].index, i);
    }
}

// Only an object whose one key is "__channel", holding a whole number from 0 to 4294967295, names
// a channel; a negative, too large or text value, an extra key or a bare number give nothing.
TEST(Channel, RecognisesOnlyTheChannelArgumentForm) {
    EXPECT_EQ(bridge::channel_id({{"__channel", 12}}), 12u);
    EXPECT_EQ(bridge::channel_id({{"__channel", 4294967295u}}), 4294967295u);
    EXPECT_FALSE(bridge::channel_id({{"__channel", -1}}));
    EXPECT_FALSE(bridge::channel_id({{"__channel", 4294967296u}}));
    EXPECT_FALSE(bridge::channel_id({{"__channel", "12"}}));
    EXPECT_FALSE(bridge::channel_id({{"__channel", 12}, {"x", 1}}));
    EXPECT_FALSE(bridge::channel_id(12));
}

// A use_count of 1 after close shows the table let go of its reference; a second close returns
// false and get returns nullptr.
TEST(ResourceTable, FreesAnObjectOnceByItsId) {
    bridge::resource_table table;
    auto object = std::make_shared<int>(7);
    const auto rid = table.add(object);
    EXPECT_EQ(*table.get<int>(rid), 7);
    EXPECT_TRUE(table.close(rid));
    EXPECT_FALSE(table.close(rid));
    EXPECT_EQ(table.get<int>(rid), nullptr);
    EXPECT_EQ(object.use_count(), 1);
}

// clear drops every object, and an id issued after it is greater than the one before, so an old id
// cannot name a new object.
TEST(ResourceTable, LetsGoOfEveryObjectWhenThePageHasGoneAndNeverReusesAnId) {
    bridge::resource_table table;
    auto held = std::make_shared<int>(1);
    const auto first = table.add(held);
    table.clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(table.close(first));
    EXPECT_GT(table.add(held), first);
}

// A missing, negative or text rid fails, and a second close of the same id answers the invalid-id
// text.
TEST(ResourcesService, ClosesAHostObjectByItsIdOnce) {
    bridge_rig rig;
    bridge::resources_service resources;
    rig.attach(resources);
    auto pending = std::make_shared<std::string>("pending update");
    const auto rid = rig.host->resources().add(pending);
    const auto closed = rig.call("resources", "close", nlohmann::json{{"rid", rid}});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->type, bridge::answer::kind::value) << closed->error;
    EXPECT_EQ(pending.use_count(), 1);
    const auto again = rig.call("resources", "close", nlohmann::json{{"rid", rid}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, "resource id " + std::to_string(rid) + " is invalid");
    for (const auto& args :
         {nlohmann::json::object(), nlohmann::json{{"rid", -1}}, nlohmann::json{{"rid", "1"}}}) {
        const auto refused = rig.call("resources", "close", args);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->type, bridge::answer::kind::failure) << args.dump();
    }
}

// start_all runs in add order and stops at the first failure, returning its error, so c never
// starts; exit_all still exits all three, even those never started, and a second exit_all adds
// nothing.
TEST(ServiceRegistry, RunsStartStepsInOrderUntilOneFailsAndExitStepsOnce) {
    std::vector<std::string> steps;
    struct recording_service : bridge::service {
        recording_service(std::string n, std::vector<std::string>& s, bool fails)
            : label(std::move(n)), steps(s), start_fails(fails) {}
        std::string_view name() const override { return label; }
        void attach(bridge::service_host&, bridge::operation_table&) override {}
        result<void> start() override {
            steps.push_back("start " + label);
            return start_fails ? result<void>(error{label + " failed"}) : result<void>();
        }
        void exit() override { steps.push_back("exit " + label); }
        std::string label;
        std::vector<std::string>& steps;
        bool start_fails;
    };
    bridge::service_registry registry;
    registry.add(std::make_unique<recording_service>("a", steps, false));
    registry.add(std::make_unique<recording_service>("b", steps, true));
    registry.add(std::make_unique<recording_service>("c", steps, false));
    const auto started = registry.start_all();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error_text(), "b failed");
    registry.exit_all();
    registry.exit_all();
    EXPECT_EQ(steps,
              (std::vector<std::string>{"start a", "start b", "exit a", "exit b", "exit c"}));
}

} // namespace
} // namespace vey
