/*
 * Tests the updater service end to end through a command bridge. A check asks HTTPS manifest
 * endpoints in order. Download-and-install then streams a signed package, reports progress on a
 * channel, verifies the package, prepares a setup folder in the cache, and hands over to the setup
 * only when the host's exit request runs. updater_rig puts the service, a resources service and a
 * recording launcher on a fake host whose worker thread the test can stop. update_server serves a
 * manifest and a package signed by a test key, delivered in several ways. The install tests follow
 * the order: check, download-and-install with the check's rid, the exit steps, then the recorded
 * exit request.
 */
#include "services/updater/updater_service.hpp"

#include "base/task_threads.hpp"
#include "bridge/arguments.hpp"
#include "bridge/resources_service.hpp"
#include "config/release_version.hpp"
#include "http_test_support.hpp"
#include "services/updater/download_folder.hpp"
#include "services/updater/manifest.hpp"
#include "services/updater/package_signature.hpp"
#include "services/updater/setup_package.hpp"
#include "updater_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using namespace vey;
using namespace vey::services;
using namespace vey::testing_support;
using json = nlohmann::json;
namespace fs = std::filesystem;

// The arguments the rig reports as the program's own. The install test expects them after "/ARGS",
// each still one element, including the ones holding a space and quotes.
const std::vector<std::string> program_arguments = {"--open", "my codes.vey", "say \"hi\""};

// The fake host with the shell's kind of workers: tasks run on a thread of their own, and
// stop_workers() lets the running one finish and drops the rest, as the exit order does.
class worker_host : public fake_host {
public:
    // Each task goes to the worker thread and not the caller's, so a submit returns before its
    // work is done, and the tests poll with run_until.
    void run_on_worker(std::function<void()> task) override { m_workers.post(std::move(task)); }
    // Tests call this before looking at the cache, so no worker task still writes there. The rig's
    // destructor calls it again, so in those tests it runs twice.
    void stop_workers() { m_workers.stop(); }

private:
    task_threads m_workers{1};
};

// What a recorded hand-over found when it started the setup.
struct recorded_start {
    // The command exactly as the service passed it to the launcher.
    launch_command command;
    // Found by trying lock_folder on the executable's folder from inside the launcher. A failure
    // means the folder was still held at the moment of launch. The probe's result is dropped at
    // once, so the probe itself holds nothing afterwards.
    bool folder_locked = false; // by someone other than the caller of lock_folder
    // Shows whether the exit step left the setup file in place until the launch.
    bool setup_there = false;
};

// An HTTPS server on localhost with the run's test certificate.
class tls_server : public local_server {
public:
    // The certificate and key are shared by the whole run. The rig puts the same certificate in
    // network.ca_file, so the service accepts these servers.
    tls_server()
        : local_server(std::make_unique<httplib::SSLServer>(
              test_certificate::get().certificate.c_str(), test_certificate::get().key.c_str())) {}
    // Builds the URL with the host "localhost" and the scheme "https" on this server's port.
    std::string https(const std::string& path) const { return url(path, "localhost", "https"); }
};

// The updater behind a command bridge with the program's grants; its endpoints and key are the
// test's, the test certificate is trusted, a stall ends a request after a second unless the test
// gives another limit, workers run on a thread, and the installer is recorded instead of
// started. The cache folder is one of the test's own, so that "nothing was written" can be seen;
// `prepare` may fill it before the service starts.
class updater_rig : public basic_bridge_rig<worker_host> {
public:
    // The check tries `endpoints` in the given order. `pubkey` may stay empty for tests that never
    // install. `stall_limit` defaults to one second to keep the stall tests short; tests that must
    // wait through a slow step pass 30 s.
    explicit updater_rig(std::vector<std::string> endpoints, std::string pubkey = "",
                         const std::function<void(const fs::path& cache)>& prepare = {},
                         std::chrono::seconds stall_limit = 1s)
        : service({[this](const launch_command& command) {
                       // The launcher callback runs when the service starts the setup. It records
                       // what it found instead of starting a process.
                       const auto folder = fs::path(command.executable).parent_path();
                       started.push_back({command, !lock_folder(folder).ok(),
                                          fs::is_regular_file(command.executable)});
                       // Reports success, so the service goes on as if the setup had started.
                       return result<void>();
                   },
                   [] { return program_arguments; }, true}) {
        // 0.5.0 is the baseline for every comparison in the endpoint cases. For example, 0.6.0 is
        // offered, while 0.5.0-rc.2 and 0.4.2 are not.
        host->resolved.version = "0.5.0";
        host->resolved.parsed_version = parse_release_version("0.5.0").value();
        // The stall limit is the last field; the other values are the same for every test.
        host->resolved.updater = {std::move(endpoints), std::move(pubkey), "passive", 2s,
                                  stall_limit};
        // Without this trust, every request to the test's TLS servers would fail its certificate
        // check.
        host->resolved.network.ca_file = test_certificate::get().certificate;
        // The cache sits under the rig's own temporary folder, so each test starts with a cache of
        // its own.
        host->resolved.cache_folder = cache();
        // `prepare` runs before the services are attached, so the leftovers and mounts it makes
        // are already in place when the service starts.
        if (prepare) {
            prepare(cache());
        }
        // The resources service is attached so that the "close" operation, routed by submit, has a
        // handler.
        attach(service);
        attach(resources);
    }

    // Stops the worker before the members go. Tasks that use service, resources or the temporary
    // folder then cannot outlive them.
    ~updater_rig() { host->stop_workers(); }

    // The path may not exist yet; cache_entries and cache_empty both allow for that.
    fs::path cache() const { return temporary.path() / "cache" / "app.vey.desktop"; }

    // The names in the cache folder, sorted.
    std::vector<std::string> cache_entries() const {
        std::vector<std::string> names;
        // A missing cache folder sets this error and yields no names, instead of throwing.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(cache(), ignored)) {
            names.push_back(entry.path().filename());
        }
        // Sorted so the result compares directly with a sorted list of expected names.
        std::sort(names.begin(), names.end());
        return names;
    }

    // An updater operation, or resources.close, from the page.
    answer_slot submit(const std::string& operation, json args) {
        // Only "close" goes to the resources service; every other operation goes to the updater.
        return basic_bridge_rig::submit(operation == "close" ? "resources" : "updater", operation,
                                        std::move(args));
    }

    // Blocks until the answer comes, for operations that answer without a long download.
    bridge::answer call(const std::string& operation, json args = json::object()) {
        return wait(submit(operation, std::move(args)));
    }

    // The messages of channel 9 in order, without its end mark.
    std::vector<json> events() const {
        std::vector<json> out;
        for (const auto& message : host->delivered_messages()) {
            // Channel 9 is the one install() hands over as onEvent. Messages carrying "__end"
            // close the stream, so leaving them out keeps "Started" first and "Finished" last.
            if (message.id == 9 && !message.message.contains("__end")) {
                out.push_back(message.message);
            }
        }
        return out;
    }

    // Nothing of a download or a setup is left in the cache folder.
    bool cache_empty() const { return !fs::exists(cache()) || fs::is_empty(cache()); }

    // Declared before `service`, so the folder exists while the service is built and is destroyed
    // after it.
    temp_folder temporary;
    updater_service service;
    bridge::resources_service resources;
    // Filled by the launcher callback, one entry for each started setup.
    std::vector<recorded_start> started;
};

// A manifest with one platform entry, "linux-x86_64-setup". The default URL and signature serve
// tests that never download the package.
json manifest_for(const std::string& version, const std::string& url = "https://localhost/p",
                  const std::string& signature = "c2ln") {
    return {{"version", version},
            {"notes", "Faster\nexports"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{"linux-x86_64-setup", {{"url", url}, {"signature", signature}}}}}};
}

// --- check --------------------------------------------------------------------------------------

TEST(UpdaterCheck, AsksWithTheUpdaterHeadersAndAnswersTheRecord) {
    tls_server server;
    std::string accept, agent;
    // The handler records the request headers so the test can check what the service sent.
    server.routes().Get("/update.json",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            accept = request.get_header_value("Accept");
                            agent = request.get_header_value("User-Agent");
                            // The manifest's version carries a leading "v". The answer's version
                            // must come back without it, while rawJson keeps the manifest exactly
                            // as served.
                            response.set_content(manifest_for("v0.6.0").dump(), "application/json");
                        });
    server.start();
    updater_rig rig({server.https("/update.json")});
    const auto answer = rig.call("check");
    ASSERT_EQ(answer.type, bridge::answer::kind::value) << answer.error;
    EXPECT_EQ(accept, "application/json");
    // The user agent is expected to carry the running version set by the rig.
    EXPECT_EQ(agent, "vey-updater/0.5.0");
    EXPECT_EQ(answer.value["version"], "0.6.0");
    EXPECT_EQ(answer.value["currentVersion"], "0.5.0");
    EXPECT_EQ(answer.value["body"], "Faster\nexports");
    EXPECT_EQ(answer.value["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(answer.value["rawJson"], manifest_for("v0.6.0"));
    // The rid names the pending update; download-and-install takes it back.
    EXPECT_TRUE(answer.value["rid"].is_number_unsigned());
}

// Without a semantic version of its own the program has nothing to compare with, and every
// release found is offered, a lower one too.
TEST(UpdaterCheck, OffersAnyReleaseWhenTheProgramsVersionIsNoSemanticVersion) {
    tls_server server;
    server.routes().Get("/update.json", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(manifest_for("0.4.2").dump(), "application/json");
    });
    server.start();
    updater_rig rig({server.https("/update.json")});
    // "0.5" has no parsed semantic version, so parsed_version is cleared to match. The check then
    // has nothing to compare against.
    rig.host->resolved.version = "0.5";
    rig.host->resolved.parsed_version.reset();
    const auto answer = rig.call("check");
    ASSERT_EQ(answer.type, bridge::answer::kind::value) << answer.error;
    // 0.4.2 is lower than 0.5, yet it is offered.
    EXPECT_EQ(answer.value["version"], "0.4.2");
    EXPECT_EQ(answer.value["currentVersion"], "0.5");
}

struct endpoint_case {
    // Used only to name the test instance.
    const char* name;
    // The status and manifest of the first and the second endpoint (status 0: not asked).
    int first_status;
    // A null body means no content is set, as for the 204 cases.
    json first_body;
    int second_status;
    json second_body;
    // What the check answers: a version, null, or an error text.
    json expected_version;
    // When set, the check must fail with exactly this text, and expected_version is not looked at.
    const char* expected_error = nullptr;
};

class UpdaterEndpoints : public ::testing::TestWithParam<endpoint_case> {};

TEST_P(UpdaterEndpoints, TheFirstSuccessDecides) {
    const auto& param = GetParam();
    tls_server server;
    // Atomic because the handler runs on the server's thread while the test reads the count on its
    // own.
    std::atomic<int> second_asked = 0;
    server.routes().Get("/first", [&](const httplib::Request&, httplib::Response& response) {
        response.status = param.first_status;
        if (!param.first_body.is_null()) {
            response.set_content(param.first_body.dump(), "application/json");
        }
    });
    server.routes().Get("/second", [&](const httplib::Request&, httplib::Response& response) {
        ++second_asked;
        response.status = param.second_status;
        if (!param.second_body.is_null()) {
            response.set_content(param.second_body.dump(), "application/json");
        }
    });
    server.start();
    updater_rig rig({server.https("/first"), server.https("/second")});
    const auto answer = rig.call("check");
    if (param.expected_error) {
        ASSERT_EQ(answer.type, bridge::answer::kind::failure);
        EXPECT_EQ(answer.error, param.expected_error);
    } else {
        ASSERT_EQ(answer.type, bridge::answer::kind::value) << answer.error;
        // A null answer means "no update"; it is compared as null and not indexed.
        EXPECT_EQ(answer.value.is_null() ? json() : answer.value["version"],
                  param.expected_version);
    }
    // The second endpoint must be asked exactly when its case gives it a status. In
    // "same_version_is_none", the first endpoint answers 200 with 0.5.0, the answer is null, and
    // the second endpoint is never asked: a successful answer that offers nothing still decides.
    EXPECT_EQ(second_asked > 0, param.second_status != 0);
}

// Traced cases: 500 then 200 with 0.6.0 gives 0.6.0. 404 then 204 gives null. 0.5.0+nightly equals
// the running 0.5.0, so it gives null. 0.6.0-beta.1 is above 0.5.0, so it is offered. A manifest
// without a URL fails with missing_url_text without asking the second endpoint. 500 then 503 gives
// no_release_text.
INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterEndpoints,
    ::testing::Values(
        endpoint_case{"no_content_means_none", 204, nullptr, 0, nullptr, nullptr},
        endpoint_case{"server_error_then_good_second", 500, nullptr, 200, manifest_for("0.6.0"),
                      "0.6.0"},
        endpoint_case{"not_found_then_no_content", 404, nullptr, 204, nullptr, nullptr},
        endpoint_case{"same_version_is_none", 200, manifest_for("0.5.0"), 0, nullptr, nullptr},
        endpoint_case{"lower_version_is_none", 200, manifest_for("0.4.2"), 0, nullptr, nullptr},
        endpoint_case{"pre_release_of_the_running_version_is_none", 200, manifest_for("0.5.0-rc.2"),
                      0, nullptr, nullptr},
        endpoint_case{"build_metadata_is_ignored", 200, manifest_for("0.5.0+nightly"), 0, nullptr,
                      nullptr},
        endpoint_case{"pre_release_of_the_next", 200, manifest_for("0.6.0-beta.1"), 0, nullptr,
                      "0.6.0-beta.1"},
        endpoint_case{"a_bad_manifest_fails_without_the_next",
                      200,
                      {{"version", "0.6.0"}, {"signature", "c2ln"}},
                      0,
                      nullptr,
                      nullptr,
                      missing_url_text},
        endpoint_case{"no_endpoint_answers", 500, nullptr, 503, nullptr, nullptr, no_release_text}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterCheck, RefusesAnEndpointThatIsNotHttps) {
    // A plain HTTP server, without TLS.
    local_server plain;
    bool asked = false;
    plain.routes().Get("/update.json", [&](const httplib::Request&, httplib::Response& response) {
        asked = true;
        response.set_content(manifest_for("0.6.0").dump(), "application/json");
    });
    plain.start();
    updater_rig rig({plain.url("/update.json")});
    const auto answer = rig.call("check");
    ASSERT_EQ(answer.type, bridge::answer::kind::failure);
    // The error names the refused URL, and `asked` stays false, so the refusal comes before any
    // request.
    EXPECT_EQ(answer.error, not_https_text(plain.url("/update.json")));
    EXPECT_FALSE(asked);
}

// --- download -----------------------------------------------------------------------------------

class UpdaterPackageSize
    : public ::testing::TestWithParam<std::pair<net::header_list, std::optional<std::uint64_t>>> {};

TEST_P(UpdaterPackageSize, ReadsContentLengthAsADecimalNumber) {
    // The response here has status 200, an empty body and the case's headers; only the headers
    // matter.
    EXPECT_EQ(package_size({200, "", GetParam().first}), GetParam().second);
}

// The header name matches in any letter case. Letters, a sign, an empty value, or digits beyond
// what std::uint64_t holds (23 digits here) all give no size.
INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterPackageSize,
    ::testing::Values(std::pair(net::header_list{}, std::nullopt),
                      std::pair(net::header_list{{"Content-Length", "1000"}}, 1000u),
                      std::pair(net::header_list{{"content-length", "52428800"}}, 52428800u),
                      std::pair(net::header_list{{"Content-Length", "lots"}}, std::nullopt),
                      std::pair(net::header_list{{"Content-Length", "12ab"}}, std::nullopt),
                      std::pair(net::header_list{{"Content-Length", "-5"}}, std::nullopt),
                      std::pair(net::header_list{{"Content-Length", ""}}, std::nullopt),
                      std::pair(net::header_list{{"Content-Length", "99999999999999999999999"}},
                                std::nullopt)));

// How the package's body goes out.
enum class delivery {
    whole,            // at once, with Content-Length
    chunked,          // at once, without Content-Length
    stall_after_head, // the head with Content-Length, then nothing
    stall_after_half, // the head and the first half of the body, then nothing
    trickle,          // in pieces of 4 bytes, 300 ms apart: slow, but never stalled
    gzip_claimed,     // at once, with Content-Length and "Content-Encoding: gzip"
};

// A server with the manifest and one package, signed by a key made for the test.
class update_server {
public:
    // `served` is what the package URL answers; `signed_bytes` what the signature was made for.
    update_server(std::string served, const std::string& signed_bytes,
                  delivery how = delivery::whole)
        : m_served(std::move(served)) {
        // The signature covers the file holding `signed_bytes`. The tamper cases sign bytes other
        // than the ones served.
        write_text(m_folder / "signed", signed_bytes);
        // Base64 of the signature, as the manifest carries it.
        const auto signature = base64_of(keys.sign(m_folder / "signed"));
        m_server.routes().Get("/update.json", [this, signature](const httplib::Request& request,
                                                                httplib::Response& response) {
            // Recorded for the test that checks which encodings the service offered.
            manifest_encodings = request.get_header_value("Accept-Encoding");
            // The manifest points at this same server's package route.
            response.set_content(
                manifest_for("0.6.0", m_server.https("/package"), signature).dump(),
                "application/json");
        });
        m_server.routes().Get(
            "/package", [this, how](const httplib::Request& request, httplib::Response& response) {
                accept = request.get_header_value("Accept");
                package_encodings = request.get_header_value("Accept-Encoding");
                switch (how) {
                // Adds the header and falls through to serve the body exactly as given.
                case delivery::gzip_claimed:
                    response.set_header("Content-Encoding", "gzip");
                    [[fallthrough]];
                case delivery::whole:
                    response.set_content(m_served, "application/octet-stream");
                    return;
                // A chunked body has no Content-Length, so the "Started" event has no total.
                case delivery::chunked:
                    response.set_chunked_content_provider(
                        "application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
                            sink.write(m_served.data(), m_served.size());
                            sink.done();
                            return true;
                        });
                    return;
                // Stalls and trickles use a content provider with a declared size, so
                // Content-Length is sent while the body comes from provide().
                default:
                    response.set_content_provider(
                        m_served.size(), "application/octet-stream",
                        [this, how](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                            return provide(how, offset, sink);
                        });
                }
            });
        m_server.start();
    }
    // Releasing the stalled providers before any member is destroyed lets the server's threads
    // finish.
    ~update_server() { m_released = true; }

    std::string manifest_url() const { return m_server.https("/update.json"); }

    // Tests pass keys.public_base64() to the rig so the service accepts this server's signatures.
    minisign_keys keys;
    std::string accept;
    std::string manifest_encodings; // what the requests offered in Accept-Encoding
    std::string package_encodings;

private:
    bool provide(delivery how, std::size_t offset, httplib::DataSink& sink) {
        if (how == delivery::trickle) {
            std::this_thread::sleep_for(300ms);
            // With the 32 bytes of setup_script, this makes 8 pieces of 4 bytes, 300 ms apart,
            // about 2.4 s in all. httplib calls again with the offset moved on.
            const auto piece = std::min<std::size_t>(4, m_served.size() - offset);
            return sink.write(m_served.data() + offset, piece);
        }
        // For stall_after_half with 32 bytes, half is 16. The first call writes bytes 0 to 15, and
        // the next call, at offset 16, stalls. For stall_after_head, half is 0, so the first call
        // stalls.
        const auto half = how == delivery::stall_after_half ? m_served.size() / 2 : 0;
        if (offset < half) {
            return sink.write(m_served.data() + offset, half - offset);
        }
        while (!m_released) { // stalled until the test ends
            std::this_thread::sleep_for(10ms);
        }
        // Returning false ends the response once the test lets go.
        return false;
    }

    temp_folder m_folder;
    std::string m_served;
    std::atomic<bool> m_released = false;
    // Declared last so it is destroyed first; its handlers use the members above through `this`.
    tls_server m_server;
};

// 32 bytes. The sizes expected in the progress and stall tests come from this length.
const std::string setup_script = "#!/bin/sh\necho installing 0.6.0\n";

// Check, then download-and-install on channel 9.
answer_slot install(updater_rig& rig) {
    // The check must come first: it makes the pending update whose rid download-and-install takes.
    const auto checked = rig.call("check");
    EXPECT_EQ(checked.type, bridge::answer::kind::value) << checked.error;
    // Answered later; the slot stays empty while the install waits for the exit steps.
    return rig.submit("download-and-install",
                      {{"onEvent", {{"__channel", 9}}}, {"rid", checked.value["rid"]}});
}

TEST(UpdaterInstall, VerifiesThenHandsOverToTheSetupAfterTheExitSteps) {
    update_server server(setup_script, setup_script);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto answer = install(rig);
    // Success shows as an exit request with no answer yet, so the loop waits for either one.
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }))
        << "neither an exit nor an answer";
    ASSERT_FALSE(*answer) << (*answer)->error;
    EXPECT_EQ(server.accept, "application/octet-stream");
    const auto events = rig.events();
    // At least "Started", one "Progress" and "Finished".
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(),
              (json{{"event", "Started"}, {"data", {{"contentLength", setup_script.size()}}}}));
    EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
    std::size_t received = 0;
    // Every event between the first and the last must be "Progress", and their chunkLength values
    // must add up to the 32 bytes served.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i]["event"], "Progress");
        received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, setup_script.size());
    EXPECT_TRUE(rig.started.empty()) << "the setup starts only after the exit steps";

    // The exit order: every exit step, this service's too, then the hand-over.
    ASSERT_EQ(rig.host->exit_requests.size(), 1u);
    // The same order as the program's exit: the service's exit step, then the workers stop, then
    // the queued exit request runs the hand-over.
    rig.service.exit();
    rig.host->stop_workers();
    rig.host->exit_requests.front()();
    ASSERT_EQ(rig.started.size(), 1u);
    const auto& [command, locked, there] = rig.started.front();
    // The service's flags come first, then the program's own arguments after "/ARGS", unchanged.
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--open",
                                                           "my codes.vey", "say \"hi\""}));
    EXPECT_TRUE(there) << "the exit step leaves a setup being handed over";
    EXPECT_EQ(read_text(command.executable), setup_script);
    // The setup was made executable before the launch.
    EXPECT_EQ(::access(command.executable.c_str(), X_OK), 0);
    const auto folder = fs::path(command.executable).parent_path();
    EXPECT_EQ(folder.parent_path(), rig.cache());
    // The setup sits in its own folder under the cache, whose name starts with "vey-setup-".
    EXPECT_TRUE(folder.filename().string().starts_with("vey-setup-")) << folder;
    EXPECT_TRUE(locked) << "the setup's folder is locked when the setup starts";
    ASSERT_EQ(command.descriptors.size(), 1u);
    // One descriptor is passed to the setup as 3, matching VEY_SETUP_LOCK_FD.
    EXPECT_EQ(command.descriptors[0].there, 3);
    EXPECT_EQ(
        command.environment,
        (std::vector<std::string>{"VEY_PROGRAM_PID=" + std::to_string(::getpid()),
                                  "VEY_SETUP_LOCK_FD=3", "VEY_SETUP_FOLDER=" + folder.string()}));
    EXPECT_TRUE(command.own_session);
    EXPECT_EQ(rig.cache_entries(), std::vector<std::string>{folder.filename()})
        << "nothing but the setup's folder, which is the setup's now";
    // The launcher's probe failed earlier; here it succeeds, so the program no longer holds the
    // folder.
    EXPECT_TRUE(lock_folder(folder).ok()) << "the program's hold on the folder ends with it";
}

TEST(UpdaterInstall, WithoutContentLengthStartsWithoutATotal) {
    update_server server(setup_script, setup_script, delivery::chunked);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto answer = install(rig);
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }));
    ASSERT_FALSE(rig.events().empty());
    // A null contentLength stands for the missing total.
    EXPECT_EQ(rig.events().front(),
              (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

struct refused_case {
    const char* name;
    std::string served;
    std::string signed_bytes;
    // When true, the rig trusts a fresh key that did not sign the package.
    bool other_key;
    const char* expected;
};

class UpdaterRefusedPackage : public ::testing::TestWithParam<refused_case> {};

TEST_P(UpdaterRefusedPackage, FailsWithNothingWrittenOrStarted) {
    const auto& param = GetParam();
    update_server server(param.served, param.signed_bytes);
    minisign_keys other;
    updater_rig rig({server.manifest_url()},
                    param.other_key ? other.public_base64() : server.keys.public_base64());
    const auto answer = install(rig);
    // A refused package answers without any exit request, so the answer alone ends the wait.
    ASSERT_TRUE(rig.run_until([&] { return answer->has_value(); }));
    ASSERT_EQ((*answer)->type, bridge::answer::kind::failure);
    EXPECT_EQ((*answer)->error, param.expected);
    EXPECT_TRUE(rig.host->exit_requests.empty());
    EXPECT_TRUE(rig.started.empty());
    EXPECT_TRUE(rig.cache_empty()) << "the download and any setup are gone";

    // The update is still pending: the user may try again.
    const auto again =
        rig.submit("download-and-install", {{"onEvent", {{"__channel", 10}}}, {"rid", 1}});
    ASSERT_TRUE(rig.run_until([&] { return again->has_value(); }));
    EXPECT_EQ((*again)->error, param.expected);
}

// The tampered case serves bytes other than the signed ones. The other-key case is signed by a key
// the rig does not trust. The last case is validly signed but is no setup, and fails with
// invalid_package_text.
INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterRefusedPackage,
    ::testing::Values(refused_case{"tampered_package", "#!/bin/sh\necho something else\n",
                                   setup_script, false, signature_mismatch_text},
                      refused_case{"another_key", setup_script, setup_script, true, other_key_text},
                      refused_case{"signed_but_no_setup", "MZ windows program",
                                   "MZ windows program", false, invalid_package_text}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that answers with a gzip-encoded body although the request asked for none: the
// bytes are taken as they came, so the progress counts what Content-Length says and the
// signature, made for the setup itself, does not match them.
TEST(UpdaterInstall, TakesThePackageAsReceivedWhateverItsClaimedEncoding) {
    temp_folder folder;
    // 64 KiB of padding makes the gzip output clearly smaller than the setup, so the two sizes
    // cannot be confused.
    write_text(folder / "setup", setup_script + std::string(64 * 1024, '#'));
    // -n leaves the name and time out of the output, and -k keeps the uncompressed file for
    // signing.
    ASSERT_TRUE(run_quietly("gzip -9 -n -k '" + folder / "setup" + "'"));
    const auto encoded = read_text(folder / "setup.gz");
    update_server server(encoded, read_text(folder / "setup"), delivery::gzip_claimed);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto answer = install(rig);
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }));
    // Both requests offered only "identity", yet the server answered gzip.
    EXPECT_EQ(server.manifest_encodings, "identity");
    EXPECT_EQ(server.package_encodings, "identity");
    ASSERT_TRUE(*answer) << "the decoded setup was handed over";
    // The signature was made for the setup itself, so the raw gzip bytes do not match it.
    EXPECT_EQ((*answer)->error, signature_mismatch_text);
    const auto events = rig.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(),
              (json{{"event", "Started"}, {"data", {{"contentLength", encoded.size()}}}}));
    std::size_t received = 0;
    for (const auto& event : events) {
        if (event["event"] == "Progress") {
            received += event["data"]["chunkLength"].get<std::size_t>();
        }
    }
    // Progress counts the bytes as received, which equals the Content-Length of the encoded body.
    EXPECT_EQ(received, encoded.size());
    EXPECT_TRUE(rig.cache_empty());
}

// Signed setups that this system cannot start: found before the exit steps, they fail as any
// download does and the program keeps running.
struct unstartable_case {
    const char* name;
    // Builds the package bytes; a zip needs the test's folder to be written in.
    std::function<std::string(const fs::path& folder)> package;
    const char* refusal; // the end of "cannot start <setup>: <why>"
};

class UpdaterUnstartableSetup : public ::testing::TestWithParam<unstartable_case> {};

TEST_P(UpdaterUnstartableSetup, FailsBeforeTheExitSteps) {
    temp_folder folder;
    // The package is signed as served, so only the start-up check can refuse it.
    const auto package = GetParam().package(folder.path());
    update_server server(package, package);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto answer = install(rig);
    // An answer before any exit request means the refusal came before the exit steps.
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }));
    ASSERT_TRUE(*answer) << "the exit steps began";
    ASSERT_EQ((*answer)->type, bridge::answer::kind::failure);
    const auto& error = (*answer)->error;
    // The refusal names the setup's path in its folder under the cache.
    EXPECT_TRUE(error.starts_with("cannot start " + rig.cache().string() + "/vey-setup-")) << error;
    EXPECT_TRUE(error.ends_with(GetParam().refusal)) << error;
    EXPECT_TRUE(rig.host->exit_requests.empty());
    EXPECT_TRUE(rig.started.empty());
    EXPECT_TRUE(rig.cache_empty());
}

// A script whose interpreter line names a shell that does not exist.
const std::string missing_shell = "#!/nonexistent/sh\necho installing 0.6.0\n";

// The zip holds a README next to the setup. The expected refusal ends with the entry's name, so
// the unpacked setup is the file that gets named.
std::string zipped(const fs::path& folder, const std::string& setup) {
    const auto file = (folder / "package.zip").string();
    write_zip(file, {{"README", "read me", ""}, {"vey-setup-0.6.0.run", setup, ""}});
    return read_text(file);
}

// Each refusal is compared as the end of the error. For zips it also carries
// "/vey-setup-0.6.0.run", the file inside the unpacked folder.
INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterUnstartableSetup,
    ::testing::Values(
        unstartable_case{"script_of_a_missing_shell", [](const fs::path&) { return missing_shell; },
                         ": its interpreter /nonexistent/sh cannot be run: No such file or "
                         "directory"},
        unstartable_case{"program_of_another_processor",
                         [](const fs::path&) { return elf_program(other_machine); },
                         ": it is built for another processor"},
        unstartable_case{
            "program_whose_interpreter_is_missing",
            [](const fs::path&) { return elf_program(own_machine, "/nonexistent/ld"); },
            ": its program interpreter /nonexistent/ld cannot be run: No such file "
            "or directory"},
        unstartable_case{"zip_holding_a_script_of_a_missing_shell",
                         [](const fs::path& folder) { return zipped(folder, missing_shell); },
                         "/vey-setup-0.6.0.run: its interpreter /nonexistent/sh cannot be run: No "
                         "such file or directory"},
        unstartable_case{
            "zip_holding_a_program_of_another_processor",
            [](const fs::path& folder) { return zipped(folder, elf_program(other_machine)); },
            "/vey-setup-0.6.0.run: it is built for another processor"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program asked to end while the setup is being copied or unpacked: the work stops at once
// and its folder goes, although the main loop has ended and runs nothing any more.
struct slow_setup_case {
    const char* name;
    std::function<std::string(const fs::path& folder)> package;
};

class UpdaterEndsDuringSetup : public ::testing::TestWithParam<slow_setup_case> {};

TEST_P(UpdaterEndsDuringSetup, TheExitStepStopsItAndRemovesItsFolder) {
    temp_folder folder;
    const auto package = GetParam().package(folder.path());
    update_server server(package, package);
    // A 30 s stall limit, so a slow download is not cut short while the test waits.
    updater_rig rig({server.manifest_url()}, server.keys.public_base64(), {}, 30s);
    const auto answer = install(rig);
    // True once a folder with the setup prefix has content, that is, once copying or unpacking is
    // under way.
    const auto being_made = [&] {
        for (const auto& name : rig.cache_entries()) {
            if (name.starts_with(setup_prefix) && !fs::is_empty(rig.cache() / name)) {
                return true;
            }
        }
        return false;
    };
    // Up to 60 s for the large package to arrive and the setup work to begin.
    ASSERT_TRUE(rig.run_until([&] { return being_made() || *answer; }, 60s));
    ASSERT_FALSE(*answer) << (*answer)->error;
    const auto asked = std::chrono::steady_clock::now();
    rig.service.exit();
    rig.host->stop_workers();
    // The exit step and stopping the workers must take less than half a second, so the copying or
    // unpacking stops promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    // Every folder is gone, the setup's included.
    EXPECT_EQ(rig.cache_entries(), std::vector<std::string>{});
    EXPECT_TRUE(rig.host->exit_requests.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterEndsDuringSetup,
    ::testing::Values(
        slow_setup_case{"copying_a_large_setup",
                        [](const fs::path&) { return setup_script + std::string(64 << 20, '#'); }},
        slow_setup_case{"unpacking_a_large_archive",
                        [](const fs::path& folder) {
                            std::vector<zip_entry> entries{{"vey-setup.run", setup_script, ""}};
                            // 100000 one-byte files in 100 folders, d0 to d99, since i / 1000 runs
                            // from 0 to 99.
                            for (int i = 0; i < 100000; ++i) {
                                entries.push_back(
                                    {"d" + std::to_string(i / 1000) + "/f" + std::to_string(i), "x",
                                     ""});
                            }
                            write_zip(folder / "package.zip", entries);
                            return read_text(folder / "package.zip");
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterInstall, RefusesAnUnknownResourceId) {
    // No server is behind this URL; the check is never made.
    updater_rig rig({"https://localhost/update.json"});
    const auto answer =
        rig.call("download-and-install", {{"onEvent", {{"__channel", 9}}}, {"rid", 77}});
    ASSERT_EQ(answer.type, bridge::answer::kind::failure);
    // 77 was never issued, so the error names it.
    EXPECT_EQ(answer.error, bridge::invalid_resource_text(77));
}

} // namespace

namespace {

// --- a server that stalls, a setup that cannot start, leftovers ---------------------------------

struct stall_case {
    const char* name;
    delivery how;
    // 0 for a stall after the head, and 16, half of setup_script, for a stall after half the body.
    std::size_t received; // of the package's bytes before it stalls
};

class UpdaterStalledDownload : public ::testing::TestWithParam<stall_case> {};

TEST_P(UpdaterStalledDownload, FailsAfterTheStallLimitWithNothingLeftOrStarted) {
    update_server server(setup_script, setup_script, GetParam().how);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto begun = std::chrono::steady_clock::now();
    const auto answer = install(rig);
    // libcurl measures the speed over the last seconds, so a burst before the stall delays the
    // end by a few seconds beyond the limit.
    ASSERT_TRUE(rig.run_until([&] { return answer->has_value(); }, 25s)) << "still downloading";
    // With the one-second limit, the failure must come well before 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
    ASSERT_EQ((*answer)->type, bridge::answer::kind::failure);
    // The failure comes from reading the body, not from connecting or from the head.
    EXPECT_TRUE((*answer)->error.starts_with("reading the response body of ")) << (*answer)->error;
    std::size_t received = 0;
    for (const auto& event : rig.events()) {
        EXPECT_NE(event["event"], "Finished");
        if (event["event"] == "Progress") {
            received += event["data"]["chunkLength"].get<std::size_t>();
        }
    }
    // Progress counts only what arrived: 0 or 16 bytes for setup_script.
    EXPECT_EQ(received, GetParam().received);
    EXPECT_TRUE(rig.host->exit_requests.empty());
    EXPECT_TRUE(rig.started.empty());
    EXPECT_TRUE(rig.cache_empty()) << "the partial download is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Updater, UpdaterStalledDownload,
    ::testing::Values(stall_case{"after_the_head", delivery::stall_after_head, 0},
                      stall_case{"after_half_the_body", delivery::stall_after_half,
                                 setup_script.size() / 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterInstall, ASlowDownloadThatKeepsMovingIsNotCutShort) {
    // About 3 s for the whole package, three times the stall limit.
    update_server server(setup_script, setup_script, delivery::trickle);
    updater_rig rig({server.manifest_url()}, server.keys.public_base64());
    const auto answer = install(rig);
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }, 20s));
    ASSERT_FALSE(*answer) << (*answer)->error;
    // Ended by "Finished", so the whole package arrived.
    EXPECT_EQ(rig.events().back(), (json{{"event", "Finished"}}));
}

// A manifest endpoint that stalls before or after its head; the second endpoint answers 204.
class UpdaterStalledCheck : public ::testing::TestWithParam<bool> {};

TEST_P(UpdaterStalledCheck, MovesOnLikeAFailedRequest) {
    const bool after_head = GetParam();
    // Declared before the server, so it outlives the handler threads that read it.
    std::atomic<bool> released = false;
    tls_server server;
    const auto stall = [&released] {
        while (!released) {
            std::this_thread::sleep_for(10ms);
        }
    };
    server.routes().Get("/stalls", [&](const httplib::Request&, httplib::Response& response) {
        // Before the head, the handler itself blocks, so no status line is sent.
        if (!after_head) {
            stall();
            return;
        }
        // After the head, the status and headers go out with a 100-byte length, and then the body
        // never comes.
        response.set_content_provider(100, "application/json",
                                      [&](std::size_t, std::size_t, httplib::DataSink&) {
                                          stall();
                                          return false;
                                      });
    });
    server.routes().Get("/none", [](const httplib::Request&, httplib::Response& response) {
        response.status = 204;
    });
    server.start();
    updater_rig rig({server.https("/stalls"), server.https("/none")});
    const auto begun = std::chrono::steady_clock::now();
    const auto answer = rig.call("check");
    // Must give up on the stalled endpoint within 8 s and move on to the second.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 8s);
    // Lets the blocked handlers return so the server can stop.
    released = true;
    ASSERT_EQ(answer.type, bridge::answer::kind::value) << answer.error;
    // The second endpoint's 204 makes the answer null, as no update.
    EXPECT_TRUE(answer.value.is_null());
}

INSTANTIATE_TEST_SUITE_P(Updater, UpdaterStalledCheck, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "after_the_head" : "before_the_head");
});

// A server that takes the connection but never speaks TLS: only the connect time-out ends it.
TEST(UpdaterCheck, EndsAConnectionThatNeverGetsThroughItsHandshake) {
    // A server that accepts connections but writes nothing, per the comment above.
    raw_server silent("");
    auto url = silent.url("/update.json");
    // Replaces "http" with "https", so the client waits for a TLS handshake that never comes.
    url.replace(0, 4, "https");
    // A 30 s stall limit, so only the connect time-out can end the request within the 8 s bound.
    updater_rig rig({url}, "", {}, 30s);
    const auto begun = std::chrono::steady_clock::now();
    const auto answer = rig.call("check");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 8s);
    ASSERT_EQ(answer.type, bridge::answer::kind::failure);
    // The only endpoint failed, so no release was found.
    EXPECT_EQ(answer.error, no_release_text);
}

TEST(UpdaterInstall, ASetupThatCannotStartFailsBeforeTheExitSteps) {
    update_server server(setup_script, setup_script);
    bool mounted = false;
    updater_rig rig({server.manifest_url()}, server.keys.public_base64(),
                    [&](const fs::path& cache) {
                        fs::create_directories(cache);
                        // A noexec tmpfs on the cache, so the verified setup cannot run from
                        // there.
                        mounted = ::mount("tmpfs", cache.c_str(), "tmpfs",
                                          MS_NOEXEC | MS_NOSUID | MS_NODEV, "mode=0700") == 0;
                    });
    if (!mounted) {
        // The rig is already built; the test only skips its checks.
        GTEST_SKIP() << "mounting a file system needs root: " << std::strerror(errno);
    }
    const struct unmount {
        fs::path at;
        // Detaching lets the unmount succeed even if something in the cache is still open.
        ~unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmounted{rig.cache()};
    const auto answer = install(rig);
    ASSERT_TRUE(rig.run_until([&] { return !rig.host->exit_requests.empty() || *answer; }));
    ASSERT_TRUE(*answer) << "the exit steps began";
    ASSERT_EQ((*answer)->type, bridge::answer::kind::failure);
    // The failure comes before the exit steps and names the setup's path under the cache.
    EXPECT_TRUE(
        (*answer)->error.starts_with("cannot start " + rig.cache().string() + "/vey-setup-"))
        << (*answer)->error;
    EXPECT_TRUE(rig.host->exit_requests.empty());
    EXPECT_TRUE(rig.started.empty());
    EXPECT_TRUE(rig.cache_empty());
}

TEST(UpdaterInstall, TheExitStepEndsADownloadAndRemovesItsFile) {
    update_server server(setup_script, setup_script, delivery::stall_after_half);
    // The server stalls after half the body and the rig allows 30 s, so only the exit step can end
    // the download.
    updater_rig rig({server.manifest_url()}, server.keys.public_base64(), {}, 30s);
    const auto answer = install(rig);
    // "Started" and at least one "Progress" mean a partial file exists.
    ASSERT_TRUE(rig.run_until([&] { return rig.events().size() >= 2; }));
    ASSERT_FALSE(rig.cache_empty()) << "the partial download is there";
    rig.service.exit();
    ASSERT_TRUE(rig.run_until([&] { return answer->has_value(); }));
    // The answer carries the network layer's cancellation text.
    EXPECT_EQ((*answer)->error, net::request_canceled_text);
    EXPECT_TRUE(rig.cache_empty());
}

TEST(UpdaterStart, RemovesTheDownloadsAndSetupsEarlierRunsLeftBehind) {
    temp_folder outside;
    // A file outside the cache that the symlinks point at; clean-up must not reach through them.
    write_text(outside / "kept", "someone else's");
    fd_guard held, running;
    // The expected survivors: a name without the prefixes, a plain file, the held download, both
    // symlinks and the running setup's folder. The leftovers not listed here, "vey-new-Zx81aa"
    // among them, must be removed.
    std::vector<std::string> staying = {"library-old",       "vey-download-file",
                                        "vey-download-held", "vey-download-link",
                                        "vey-setup-link",    "vey-setup-running"};
    updater_rig rig({}, "", [&](const fs::path& cache) {
        for (const auto* name : {"vey-download-aaaaaa", "vey-download-bbbbbb/deeper",
                                 "vey-download-held", "vey-setup-abc123/unpacked/bin",
                                 "vey-setup-running", "vey-new-Zx81aa", "library-old"}) {
            fs::create_directories(cache / name);
        }
        write_text(cache / "vey-download-aaaaaa" / "package", "partial");
        write_text(cache / "vey-setup-abc123" / "unpacked/bin/vey-setup.run", setup_script);
        write_text(cache / "vey-setup-running" / "vey-setup.run", setup_script);
        // The lock stays held in `held` for the whole test, as by a running download.
        held = std::move(lock_folder(cache / "vey-download-held")).value(); // a running download
        // A setup started by a hand-over holds its folder's lock while it runs.
        running = std::move(lock_folder(cache / "vey-setup-running")).value();
        fs::create_directory_symlink(outside.path(), cache / "vey-setup-link");
        fs::create_directory_symlink(outside.path(), cache / "vey-download-link");
        write_text(cache / "vey-download-file", "not a folder");
        // Only root can give a folder to another owner; such a folder must stay.
        if (::getuid() == 0) {
            fs::create_directories(cache / "vey-download-other");
            ASSERT_EQ(::chown((cache / "vey-download-other").c_str(), 65534, 65534), 0);
            staying.push_back("vey-download-other");
        }
    });
    // The first leftover's removal shows the clean-up has run; stopping the workers then lets it
    // finish.
    ASSERT_TRUE(rig.run_until([&] { return !fs::exists(rig.cache() / "vey-download-aaaaaa"); }));
    rig.host->stop_workers(); // lets the clean-up finish
    std::sort(staying.begin(), staying.end());
    EXPECT_EQ(rig.cache_entries(), staying);
    EXPECT_EQ(read_text(outside / "kept"), "someone else's");
    // The locked setup's contents are untouched.
    EXPECT_EQ(read_text(rig.cache() / "vey-setup-running" / "vey-setup.run"), setup_script);
}

// Another instance's start-up clean-up running all the while never takes a folder that is
// being made: from the moment a folder bears its name it is locked.
TEST(UpdaterStart, ACleanUpAtTheSameTimeNeverTakesAFolderBeingMade) {
    temp_folder home;
    const auto cache = home.path() / "app.vey.desktop";
    // Makes a first private folder, so the cache exists before the clean-up thread starts.
    ASSERT_TRUE(make_private_folder(cache, download_prefix).ok());
    std::atomic<bool> done = false;
    // Runs remove_leftovers over and over, as another instance starting at the same time.
    std::thread other_instance([&] {
        while (!done) {
            remove_leftovers(cache);
        }
    });
    std::vector<std::string> failures;
    // Up to 3000 folders, alternating download and setup prefixes, and stops after five failures.
    for (int i = 0; i < 3000 && failures.size() < 5; ++i) {
        auto folder = make_private_folder(cache, i % 2 ? download_prefix : setup_prefix);
        if (!folder) {
            failures.push_back(folder.error_text());
            continue;
        }
        // If the clean-up had taken the folder, the write or the read back would fail.
        write_text(folder->path() / "package", "bytes");
        if (read_text(folder->path() / "package") != "bytes") {
            failures.push_back(folder->path().string() + " was taken");
        }
    }
    done = true;
    other_instance.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
}

} // namespace
