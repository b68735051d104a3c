// The HTTP service against real servers on 127.0.0.1: what a request carries, redirects, bodies
// read piece by piece, responses without a body, cancelling, and the ids' life.

#include "http_test_support.hpp"
#include "net/redirect_rules.hpp"
#include "services/http/body_queue.hpp"
#include "services/http/url_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vey::services {
namespace {

using namespace testing_support;
using net::request_canceled_text;
using net::request_failed_text;
using net::too_many_redirects_text;
using testing::HasSubstr;
using testing::StartsWith;

// Far above body_buffer_limit, so the queue's back-pressure is exercised.
constexpr std::size_t big_body_size = 12 * 1024 * 1024;

std::string big_body() {
    std::string body(big_body_size, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Mixes each offset with its 4 KiB block index, so a misplaced or repeated block changes
        // the bytes. Byte 0 is 0, and byte 4096 is (28672 + 1) & 0xff = 1.
        body[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    }
    return body;
}

// Answers the method, the headers, the body length, and the body itself only when it is under 64
// bytes, all as JSON.
void echo(const httplib::Request& request, httplib::Response& reply) {
    auto headers = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) {
        std::string key = name;
        // Header names are lower-cased, so tests find them however the client spelled them.
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        headers[key] = value;
    }
    reply.set_content(nlohmann::json{{"method", request.method},
                                     {"headers", headers},
                                     {"length", request.body.size()},
                                     {"body", request.body.size() < 64 ? request.body : ""}}
                          .dump(),
                      "application/json");
}

void redirect_as_asked(const httplib::Request& request, httplib::Response& reply) {
    // The status defaults to 302. Location is the url parameter as given, which may be relative.
    reply.status = std::stoi(
        request.get_param_value("status").empty() ? "302" : request.get_param_value("status"));
    reply.set_header("Location", request.get_param_value("url"));
}

class HttpService : public testing::Test {
protected:
    HttpService() {
        auto& routes = server.routes();
        routes.Get("/echo", echo).Post("/echo", echo).Put("/echo", echo).Patch("/echo", echo);
        routes.Put("/raw", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(request.body, "application/octet-stream");
        });
        // /hop/N redirects to /hop/N-1 until /hop/0 answers "arrived", so /hop/N takes exactly N
        // redirects.
        routes.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
            const int left = std::stoi(request.matches[1]);
            if (left == 0) {
                return reply.set_content("arrived", "text/plain");
            }
            reply.set_redirect("/hop/" + std::to_string(left - 1));
        });
        routes.Get("/to", redirect_as_asked)
            .Post("/to", redirect_as_asked)
            .Put("/to", redirect_as_asked);
        routes.Get("/stream", [this](const httplib::Request&, httplib::Response& reply) {
            // A type the server does not compress: it would hold "first" back.
            reply.set_chunked_content_provider("application/octet-stream",
                                               [this](std::size_t offset, httplib::DataSink& sink) {
                                                   // The first call writes "first" at once. The next
                                                   // blocks on stream_gate, so the client sees the
                                                   // first piece while the transfer is still open.
                                                   if (offset == 0) {
                                                       return sink.write("first", 5);
                                                   }
                                                   if (!stream_gate.wait()) {
                                                       // Returning false ends the stream without its last
                                                       // piece.
                                                       return false;
                                                   }
                                                   sink.write("second", 6);
                                                   sink.done();
                                                   return true;
                                               });
        });
        routes.Get("/endless", [this](const httplib::Request&, httplib::Response& reply) {
            // An endless stream of 64 KiB pieces. The release callback sets endless_stopped when
            // the server finishes the response, which it can only do once the client has gone.
            reply.set_chunked_content_provider(
                "application/octet-stream",
                [](std::size_t, httplib::DataSink& sink) {
                    static const std::string piece(64 * 1024, 'x');
                    return sink.write(piece.data(), piece.size());
                },
                [this](bool) { endless_stopped = true; });
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& reply) {
            // Sets the flag before blocking, so a test knows the request reached the server. The
            // reply is held until stall_gate opens, keeping the send in flight.
            stall_entered = true;
            stall_gate.wait();
            reply.set_content("late", "text/plain");
        });
        routes.Get("/big", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(big_body(), "application/octet-stream");
        });
        server.start();
    }

    ~HttpService() override {
        // Opens both gates so that blocked handlers return. Members are destroyed in reverse
        // order, so the rig and the server go before the gates.
        stream_gate.open();
        stall_gate.open();
    }

    nlohmann::json echoed(const fetched& result) {
        EXPECT_EQ(result.error, "");
        // Parsing does not throw, so a body that is not JSON yields a discarded value that fails
        // the later checks.
        return nlohmann::json::parse(result.body, nullptr, false);
    }

    static bool eventually(const std::atomic<bool>& flag) {
        // Polls up to 1000 times at 10 ms, about ten seconds in all, then returns the flag as it
        // stands.
        for (int i = 0; i < 1000 && !flag; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return flag;
    }

    gate stream_gate;
    gate stall_gate;
    std::atomic<bool> endless_stopped = false;
    std::atomic<bool> stall_entered = false;
    local_server server;
    // Declared last, so it is destroyed first, before the server it talks to.
    http_rig rig;
};

// --- what a request carries ---------------------------------------------------------------------

struct header_case {
    const char* what;
    const char* method;
    nlohmann::json headers;
    // Absent means the request is sent with no body at all.
    std::optional<std::string> body;
    // header name (lower case) → its value at the server, or null when it must be absent
    nlohmann::json expected;
};

class HttpServiceHeaders : public HttpService, public testing::WithParamInterface<header_case> {};

TEST_P(HttpServiceHeaders, AreWhatThePageGaveWithOriginAndUserAgentAdded) {
    const auto& row = GetParam();
    const auto seen = echoed(rig.fetch(row.method, server.url("/echo"), row.headers, row.body));
    for (const auto& [name, value] : row.expected.items()) {
        if (value.is_null()) {
            EXPECT_FALSE(seen["headers"].contains(name)) << row.what << ": " << name;
        } else {
            EXPECT_EQ(seen["headers"].value(name, "<absent>"), value) << row.what << ": " << name;
        }
    }
}

// The default User-Agent the service must send: libcurl/ followed by the running libcurl's
// version.
const std::string agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;

// The service puts its own Origin over the page's and keeps a page User-Agent. It sends no
// Content-Type unless one is given and no Expect for a 2 MiB body. It trims padding from values
// and sends the true Content-Length in place of the page's.
INSTANTIATE_TEST_SUITE_P(
    Requests, HttpServiceHeaders,
    testing::Values(
        header_case{
            "a bare GET",
            "GET",
            nlohmann::json::array(),
            std::nullopt,
            {{"origin", "vey://localhost"}, {"user-agent", agent}, {"content-type", nullptr}}},
        header_case{"the page's own User-Agent",
                    "GET",
                    pairs({{"User-Agent", "vey-tests/1"}}),
                    std::nullopt,
                    {{"user-agent", "vey-tests/1"}}},
        header_case{"an Origin from the page",
                    "GET",
                    pairs({{"Origin", "https://evil.example"}}),
                    std::nullopt,
                    {{"origin", "vey://localhost"}}},
        header_case{"a JSON body with its type",
                    "POST",
                    pairs({{"Content-Type", "application/json"}, {"Accept", "application/json"}}),
                    "{}",
                    {{"content-type", "application/json"}, {"accept", "application/json"}}},
        header_case{"a body without a type",
                    "POST",
                    nlohmann::json::array(),
                    "{}",
                    {{"content-type", nullptr}, {"content-length", "2"}}},
        header_case{"a body larger than 1 MiB",
                    "PUT",
                    pairs({{"Content-Type", "application/octet-stream"}}),
                    std::string(2 * 1024 * 1024, 'b'),
                    {{"expect", nullptr}, {"content-length", "2097152"}}},
        header_case{"a padded value",
                    "GET",
                    pairs({{"Authorization", "  Bearer t0k3n  "}}),
                    std::nullopt,
                    {{"authorization", "Bearer t0k3n"}}},
        header_case{"framing headers from the page",
                    "POST",
                    pairs({{"Content-Length", "999"}, {"Host", "evil.example"}}),
                    "abc",
                    {{"content-length", "3"}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The test server drops empty header values, so this one reads the request as sent.
TEST(HttpServiceRequest, SendsAHeaderWithAnEmptyValue) {
    // The server answers with this fixed response and keeps the request bytes as received.
    const raw_server server("HTTP/1.1 204 No Content\r\n\r\n");
    http_rig rig;
    ASSERT_EQ(rig.fetch("GET", server.url("/"), pairs({{"X-Empty", ""}})).error, "");
    // An empty value goes out as the name and a colon with nothing after it.
    EXPECT_THAT(server.request(), HasSubstr("\r\nX-Empty:\r\n"));
}

struct method_case {
    const char* given;
    const char* sent;
    std::optional<std::string> body;
    const char* answer_body;
};

class HttpServiceMethods : public HttpService, public testing::WithParamInterface<method_case> {};

TEST_P(HttpServiceMethods, AreSentWithTheirBodies) {
    const auto& row = GetParam();
    const auto result =
        rig.fetch(row.given, server.url("/echo"), nlohmann::json::array(), row.body);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.head["status"], 200);
    if (std::string(row.sent) == "HEAD") {
        EXPECT_EQ(result.body, "");
        return;
    }
    const auto seen = nlohmann::json::parse(result.body);
    EXPECT_EQ(seen["method"], row.sent);
    EXPECT_EQ(seen["body"], row.answer_body);
}

// Lower-case method names are sent upper-case, and an empty POST body echoes as empty. HEAD gets
// no body, so that case stops after the status check.
INSTANTIATE_TEST_SUITE_P(Methods, HttpServiceMethods,
                         testing::Values(method_case{"GET", "GET", std::nullopt, ""},
                                         method_case{"post", "POST", "{\"a\":1}", "{\"a\":1}"},
                                         method_case{"POST", "POST", "", ""},
                                         method_case{"PUT", "PUT", "x", "x"},
                                         method_case{"PATCH", "PATCH", "y", "y"},
                                         method_case{"head", "HEAD", std::nullopt, ""}));

TEST_F(HttpService, CarriesBinaryBodiesUnchangedBothWays) {
    // All 256 byte values, twice over: 512 bytes sent as a plain body and then as a streamed one.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
    }
    bytes += bytes;
    const auto result = rig.fetch("PUT", server.url("/raw"), nlohmann::json::array(), bytes);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.body, bytes);

    // The body as the engine hands it over: a stream, read off the main thread.
    const auto streamed = rig.wait(
        rig.submit("http", "start",
                   bridge::streamed_bytes(std::make_shared<bridge::memory_stream>(bytes_of(bytes))),
                   {{"method", "PUT"}, {"url", server.url("/raw")}}));
    // The rest of the exchange is finished for the streamed start, so its echoed body can be
    // compared.
    const auto result_of_stream = rig.finish(streamed);
    ASSERT_EQ(result_of_stream.error, "");
    EXPECT_EQ(result_of_stream.body, bytes);
}

struct refused_start {
    nlohmann::json args;
    const char* error;
};

class HttpServiceStart : public HttpService, public testing::WithParamInterface<refused_start> {};

TEST_P(HttpServiceStart, RefusesMalformedRequests) {
    // The URL defaults to the echo route, so each case fails only on the argument it changes.
    auto args = GetParam().args;
    if (!args.contains("url")) {
        args["url"] = server.url("/echo");
    }
    const auto answer = rig.call("start", args);
    ASSERT_EQ(answer.type, bridge::answer::kind::failure);
    EXPECT_EQ(answer.error, GetParam().error);
}

// A CR LF inside a header value is refused, so a page cannot add a header line of its own.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HttpServiceStart,
    testing::Values(
        refused_start{{{"url", 5}}, "invalid args `url` for command `start`: expected a text"},
        refused_start{{{"method", "GE T"}}, "invalid HTTP method: GE T"},
        refused_start{{{"headers", pairs({{"Bad Name", "x"}})}},
                      "invalid HTTP header name: Bad Name"},
        refused_start{{{"headers", pairs({{"X-Evil", "a\r\nHost: evil.example"}})}},
                      "invalid HTTP header value for X-Evil"},
        refused_start{{{"headers", {{"a", "b"}, {"c"}}}},
                      "invalid args `headers` for command `start`: expected a list of pairs"},
        refused_start{{{"data", {1, 2}}},
                      "invalid args `data` for command `start`: expected raw bytes as the body"}));

// --- redirects ----------------------------------------------------------------------------------

TEST_F(HttpService, FollowsTenRedirectsAndRefusesTheEleventh) {
    // /hop/10 needs ten redirects and ends at /hop/0. /hop/11 needs an eleventh, and the error
    // names its target, /hop/0.
    const auto ten = rig.fetch("GET", server.url("/hop/10"));
    ASSERT_EQ(ten.error, "");
    EXPECT_EQ(ten.body, "arrived");
    EXPECT_EQ(ten.head["url"], server.url("/hop/0"));
    EXPECT_EQ(rig.fetch("GET", server.url("/hop/11")).error,
              too_many_redirects_text(server.url("/hop/0")));
}

// A foreign host and loopback over https are both refused as redirect targets. The same server
// reached as localhost is allowed and becomes the final URL.
TEST_F(HttpService, ChecksEveryRedirectTargetAgainstTheAllowList) {
    const auto local_https = server.url("/hop/0", "127.0.0.1", "https");
    for (const auto& target : {std::string("https://evil.example/"), local_https}) {
        EXPECT_EQ(rig.fetch("GET", server.url("/to?url=" + target)).error,
                  url_not_allowed_text(target));
    }
    const auto other_host =
        rig.fetch("GET", server.url("/to?url=" + server.url("/hop/0", "localhost")));
    EXPECT_EQ(other_host.error, "");
    EXPECT_EQ(other_host.head["url"], server.url("/hop/0", "localhost"));
}

struct redirect_case {
    const char* method;
    int status;
    const char* then;
    bool keeps_body;
};

class HttpServiceRedirects : public HttpService,
                             public testing::WithParamInterface<redirect_case> {};

TEST_P(HttpServiceRedirects, ChangeTheMethodAsBrowsersDo) {
    const auto& row = GetParam();
    const auto seen = echoed(
        rig.fetch(row.method, server.url("/to?status=" + std::to_string(row.status) + "&url=/echo"),
                  pairs({{"Content-Type", "text/plain"}}), "abc"));
    EXPECT_EQ(seen["method"], row.then);
    EXPECT_EQ(seen["body"], row.keeps_body ? "abc" : "");
    EXPECT_EQ(seen["headers"].contains("content-type"), row.keeps_body);
}

// 301 and 302 turn POST into GET, and 303 turns any method into GET; each of these drops the body
// and its Content-Type. 307 and 308 keep both, and PUT keeps its method and body on 302.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpServiceRedirects,
                         testing::Values(redirect_case{"POST", 301, "GET", false},
                                         redirect_case{"POST", 302, "GET", false},
                                         redirect_case{"POST", 303, "GET", false},
                                         redirect_case{"PUT", 303, "GET", false},
                                         redirect_case{"POST", 307, "POST", true},
                                         redirect_case{"PUT", 302, "PUT", true},
                                         redirect_case{"PUT", 308, "PUT", true}));

// Authorization survives a redirect within the same origin. It is dropped when the redirect leads
// to localhost, another origin by name even on the same machine.
TEST_F(HttpService, KeepsCredentialsToTheirOwnOrigin) {
    const auto headers = pairs({{"Authorization", "Bearer t0k3n"}});
    const auto same = echoed(rig.fetch("GET", server.url("/to?url=/echo"), headers));
    EXPECT_EQ(same["headers"].value("authorization", ""), "Bearer t0k3n");
    const auto other = echoed(
        rig.fetch("GET", server.url("/to?url=" + server.url("/echo", "localhost")), headers));
    EXPECT_FALSE(other["headers"].contains("authorization"));
}

// --- bodies -------------------------------------------------------------------------------------

TEST_F(HttpService, AnswersTheHeadFirstAndTheBodyAsItArrives) {
    // start yields a request id, and send answers the head along with a new id for the body.
    const auto rid = rig.start("GET", server.url("/stream")).value;
    const auto head = rig.call("send", {{"rid", rid}});
    ASSERT_EQ(head.type, bridge::answer::kind::value) << head.error;
    EXPECT_EQ(head.value["status"], 200);
    EXPECT_EQ(head.value["statusText"], "OK");
    EXPECT_THAT(head.value["headers"].dump(), HasSubstr(R"(["Transfer-Encoding","chunked"])"));
    const auto first = rig.call("read-body", {{"rid", head.value["rid"]}});
    // "first" plus end byte 0 arrives before the gate opens, so the head and the first piece do
    // not wait for the rest.
    EXPECT_EQ(text_of(first.raw), std::string("first\0", 6));
    stream_gate.open();
    std::string rest;
    // Reads until an answer whose last byte is 1. Each read's bytes are kept without that byte.
    for (;;) {
        const auto chunk = rig.call("read-body", {{"rid", head.value["rid"]}});
        ASSERT_EQ(chunk.type, bridge::answer::kind::raw) << chunk.error;
        rest.append(chunk.raw.begin(), chunk.raw.end() - 1);
        if (chunk.raw.back() == 1) {
            break;
        }
    }
    EXPECT_EQ(rest, "second");
}

TEST_F(HttpService, HoldsALargeBodyBackUntilThePageReadsIt) {
    const auto rid = rig.start("GET", server.url("/big")).value;
    // The body id from the head, which every read-body below uses.
    const auto body_rid = rig.call("send", {{"rid", rid}}).value["rid"];
    std::string body;
    std::size_t largest = 0;
    for (bool end = false; !end;) {
        // Sleeping between reads lets the server get ahead, so the service has to hold the
        // transfer back rather than take in all 12 MiB.
        std::this_thread::sleep_for(50ms); // a slow page: the server is far ahead of it
        const auto chunk = rig.call("read-body", {{"rid", body_rid}});
        ASSERT_EQ(chunk.type, bridge::answer::kind::raw) << chunk.error;
        largest = std::max(largest, chunk.raw.size() - 1);
        end = chunk.raw.back() == 1;
        body.append(chunk.raw.begin(), chunk.raw.end() - 1);
    }
    EXPECT_EQ(body.size(), big_body_size);
    EXPECT_TRUE(body == big_body());
    // No read may exceed the queue limit by more than one libcurl write chunk.
    EXPECT_LE(largest, body_buffer_limit + CURL_MAX_WRITE_SIZE);
}

struct bodyless_case {
    const char* response;
    int status;
    const char* status_text;
    const char* body;
};

class HttpServiceBodyless : public testing::TestWithParam<bodyless_case> {};

TEST_P(HttpServiceBodyless, ResponsesOfTheseStatusesHaveNoBody) {
    const raw_server server(GetParam().response);
    http_rig rig;
    const auto result = rig.fetch("GET", server.url("/"));
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.head["status"], GetParam().status);
    EXPECT_EQ(result.head["statusText"], GetParam().status_text);
    // 204, 205 and 304 give empty bodies despite Content-Length 5, and so does 101. The 103
    // interim response is skipped, so the final 200 and its body are reported.
    EXPECT_EQ(result.body, GetParam().body);
    // Without a body the first read is the end. With one, the bytes may be answered before the
    // transfer has finished, so its end can come with them or on a second read.
    if (std::string(GetParam().body).empty()) {
        EXPECT_EQ(result.reads, 1);
    } else {
        EXPECT_LE(result.reads, 2);
    }
    // The Link header belongs to the 103 interim response only and must not appear in the final
    // head.
    EXPECT_THAT(result.head["headers"].dump(), testing::Not(HasSubstr("Link")));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpServiceBodyless,
    testing::Values(bodyless_case{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "OK",
                                  "hello"},
                    bodyless_case{"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", 204,
                                  "No Content", ""},
                    bodyless_case{"HTTP/1.1 205 Reset Content\r\nContent-Length: 5\r\n\r\nhello",
                                  205, "Reset Content", ""},
                    bodyless_case{"HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello",
                                  304, "Not Modified", ""},
                    bodyless_case{"HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
                                  "Upgrade: other\r\n\r\nhello",
                                  101, "Switching Protocols", ""},
                    bodyless_case{"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
                                  200, "OK", "hello"}));

// --- cancelling and the ids' life ---------------------------------------------------------------

struct drop_case {
    const char* service;
    const char* operation;
};

class HttpServiceDrops : public HttpService, public testing::WithParamInterface<drop_case> {};

// Both cancel-body and closing through the resources service must stop the server's stream and
// invalidate the body id.
TEST_P(HttpServiceDrops, ABodyMidWayStopsTheDownloadAndFreesTheId) {
    const auto rid = rig.start("GET", server.url("/endless")).value;
    const auto body_rid = rig.call("send", {{"rid", rid}}).value["rid"];
    // One read first, so the transfer is running before it is dropped.
    ASSERT_EQ(rig.call("read-body", {{"rid", body_rid}}).type, bridge::answer::kind::raw);
    const auto dropped = rig.wait(
        rig.submit(GetParam().service, GetParam().operation, nlohmann::json{{"rid", body_rid}}));
    EXPECT_EQ(dropped.type, bridge::answer::kind::value) << dropped.error;
    EXPECT_TRUE(eventually(endless_stopped));
    EXPECT_EQ(rig.call("read-body", {{"rid", body_rid}}).error,
              "resource id " + body_rid.dump() + " is invalid");
}

INSTANTIATE_TEST_SUITE_P(Ways, HttpServiceDrops,
                         testing::Values(drop_case{"http", "cancel-body"},
                                         drop_case{"resources", "close"}));

TEST_F(HttpService, CancellingFailsTheReadThatWaits) {
    const auto rid = rig.start("GET", server.url("/stream")).value;
    const auto body_rid = rig.call("send", {{"rid", rid}}).value["rid"];
    EXPECT_EQ(text_of(rig.call("read-body", {{"rid", body_rid}}).raw), std::string("first\0", 6));
    const auto waiting = rig.submit("http", "read-body", nlohmann::json{{"rid", body_rid}});
    // After draining, the read is still unanswered, because nothing follows "first" until the gate
    // opens.
    rig.host->drain();
    EXPECT_FALSE(*waiting);
    // Cancelling the body answers at once, and the read that was waiting then fails with the
    // cancel text.
    EXPECT_EQ(rig.call("cancel-body", {{"rid", body_rid}}).type, bridge::answer::kind::value);
    EXPECT_EQ(rig.wait(waiting).error, request_canceled_text);
}

TEST_F(HttpService, CancellingARequestFailsItsSendAndFreesTheId) {
    const auto rid = rig.start("GET", server.url("/stall")).value;
    const auto sent = rig.submit("http", "send", nlohmann::json{{"rid", rid}});
    ASSERT_TRUE(eventually(stall_entered));
    // A second send while the first is in flight is refused as already sent, and the id stays
    // valid.
    EXPECT_EQ(rig.call("send", {{"rid", rid}}).error,
              "request " + rid.dump() + " was already sent");
    EXPECT_EQ(rig.call("cancel", {{"rid", rid}}).type, bridge::answer::kind::value);
    EXPECT_EQ(rig.wait(sent).error, request_canceled_text);
    // Cancelling consumed the request id.
    EXPECT_EQ(rig.call("send", {{"rid", rid}}).error, "resource id " + rid.dump() + " is invalid");
}

TEST_F(HttpService, BoundsTheRequestsAPageMayHoldAndTakesOneAgainOnceOneIsFreed) {
    std::vector<nlohmann::json> rids;
    // Fills the resource table to object_limit with unsent requests. One more is refused, and
    // cancelling one frees its slot for the next start.
    for (std::size_t i = 0; i < bridge::resource_table::object_limit; ++i) {
        const auto started = rig.start("GET", server.url("/echo"));
        ASSERT_EQ(started.type, bridge::answer::kind::value) << i << ": " << started.error;
        rids.push_back(started.value);
    }
    EXPECT_EQ(rig.start("GET", server.url("/echo")).error, bridge::too_many_objects_text);
    EXPECT_EQ(rig.call("cancel", {{"rid", rids.back()}}).type, bridge::answer::kind::value);
    EXPECT_EQ(rig.start("GET", server.url("/echo")).type, bridge::answer::kind::value);
}

TEST_F(HttpService, ConsumesTheIdsOnceUsedAndKeepsTheKindsApart) {
    const auto rid = rig.start("GET", server.url("/echo")).value;
    const auto invalid = [](const nlohmann::json& id) {
        return "resource id " + id.dump() + " is invalid";
    };
    // A request id is no body id: read-body and cancel-body refuse it, and cancel refuses a body
    // id. send consumes the request id, and reading to the end consumes the body id.
    EXPECT_EQ(rig.call("read-body", {{"rid", rid}}).error, invalid(rid));
    EXPECT_EQ(rig.call("cancel-body", {{"rid", rid}}).error, invalid(rid));
    const auto body_rid = rig.call("send", {{"rid", rid}}).value["rid"];
    EXPECT_EQ(rig.call("send", {{"rid", rid}}).error, invalid(rid));
    EXPECT_EQ(rig.call("cancel", {{"rid", body_rid}}).error, invalid(body_rid));
    for (bool end = false; !end;) {
        const auto chunk = rig.call("read-body", {{"rid", body_rid}});
        ASSERT_EQ(chunk.type, bridge::answer::kind::raw) << chunk.error;
        end = chunk.raw.back() == 1;
    }
    EXPECT_EQ(rig.call("read-body", {{"rid", body_rid}}).error, invalid(body_rid));
    // A missing rid is an argument error, not an invalid id.
    EXPECT_EQ(rig.call("send", nlohmann::json::object()).error,
              "invalid args `rid` for command `send`: expected a resource id");
}

TEST_F(HttpService, ReportsAConnectionThatFailsAndFreesTheId) {
    const int closed = [] {
        // Binds port 0 on loopback so the system picks a free port, reads the port back, then
        // closes the socket, so nothing listens there when the request connects.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }();
    const auto url = "http://127.0.0.1:" + std::to_string(closed) + "/";
    const auto rid = rig.start("GET", url).value;
    // The failure text starts with the URL and an empty detail; the rest is whatever the
    // connection reported.
    EXPECT_THAT(rig.call("send", {{"rid", rid}}).error, StartsWith(request_failed_text(url, "")));
    // A failed send also frees the id.
    EXPECT_EQ(rig.call("send", {{"rid", rid}}).error, "resource id " + rid.dump() + " is invalid");
}

// --- TLS ----------------------------------------------------------------------------------------

TEST(HttpsService, VerifiesCertificatesAgainstTheTrustedRoots) {
    // A generated certificate and key. An empty key means openssl could not make them.
    const auto& files = test_certificate::get();
    ASSERT_FALSE(files.key.empty()) << "openssl could not make a test certificate";
    local_server server(
        std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str()));
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("secure", "text/plain");
    });
    server.start();
    const auto origin = "https://localhost:" + std::to_string(server.port());

    vey::host_settings settings;
    // The certificate itself serves as the CA file, so this rig trusts the server. The rig with
    // default settings uses the system roots and refuses it.
    settings.network.ca_file = files.certificate;
    http_rig trusting(settings, origin);
    const auto trusted = trusting.fetch("GET", origin + "/");
    EXPECT_EQ(trusted.error, "");
    EXPECT_EQ(trusted.body, "secure");

    http_rig system_roots({}, origin);
    const auto refused = system_roots.fetch("GET", origin + "/");
    EXPECT_THAT(refused.error, StartsWith(request_failed_text(origin + "/", "")));
    EXPECT_THAT(refused.error, HasSubstr("certificate"));
}

// The automation build's test network switch: the cloud host's own URL, connected to a local
// server whose certificate only the test's CA file vouches for.
TEST(HttpsService, TheTestNetworkReachesALocalServerUnderTheCloudHostsName) {
    const auto& files = test_certificate::get();
    ASSERT_FALSE(files.key.empty()) << "openssl could not make a test certificate";
    local_server server(
        std::make_unique<httplib::SSLServer>(files.certificate.c_str(), files.key.c_str()));
    server.routes().Get(
        "/api/v1/qr-codes", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content(request.get_header_value("Host") + " " + request.path, "text/plain");
        });
    server.start();
    // The request names the cloud host. connect_to sends its port 443 to the local server's port
    // on loopback, so the Host header and the final URL keep the cloud name.
    const std::string url = "https://vantlex.com/api/v1/qr-codes";
    vey::host_settings settings;
    settings.network.connect_to = {"vantlex.com:443:127.0.0.1:" + std::to_string(server.port())};
    settings.network.ca_file = files.certificate;

    http_rig switched(settings);
    const auto reached = switched.fetch("GET", url);
    ASSERT_EQ(reached.error, "");
    EXPECT_EQ(reached.head["url"], url);
    EXPECT_EQ(reached.body, "vantlex.com /api/v1/qr-codes");

    // Clearing the CA file keeps the mapping but falls back to the system roots, which do not
    // vouch for the test certificate.
    settings.network.ca_file.clear();
    http_rig system_roots(settings);
    const auto refused = system_roots.fetch("GET", url);
    EXPECT_THAT(refused.error, StartsWith(request_failed_text(url, "")));
    EXPECT_THAT(refused.error, HasSubstr("certificate"));
}

} // namespace
} // namespace vey::services
