// A 50 MiB signed package through the updater, as the update sheet asks for it:
// check, then download-and-install until the hand-over (the installer is
// recorded, not started). The server is cpp-httplib over TLS on 127.0.0.1,
// streaming the file from disk; the peer is the curl tool fetching the same
// file over the same TLS, then `minisign -V` checking it. Also prints how much
// the peak resident memory grew during the updater's downloads, and, for a
// 150 MiB package signed each way (over its hash, and legacy over the file
// itself), how much the resident and the anonymous memory grew at their peak.
//
// Built with the dev preset as vey_updater_bench; make bench runs it.

#include "bridge/command_bridge.hpp"
#include "bridge/resources_service.hpp"
#include "config/release_version.hpp"
#include "http_test_support.hpp"
#include "services/updater/updater_service.hpp"
#include "updater_test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

using namespace vey;
using namespace vey::testing_support;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr std::size_t package_size = 50 * 1024 * 1024;
constexpr std::size_t large_package_size = 150 * 1024 * 1024;
constexpr int rounds = 5;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A field of /proc/self/status in KiB: "VmHWM" (the peak resident memory so
// far), "VmRSS", "RssAnon" (resident memory that is no file's).
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

long peak_kib() {
    return status_kib("VmHWM");
}

void write_package(const std::string& path, std::size_t package_size = ::package_size) {
    std::ofstream out(path, std::ios::binary);
    const std::string head = "#!/bin/sh\nexit 0\n";
    out << head;
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(8192);
    for (std::size_t written = head.size(); written < package_size; written += block.size() * 8) {
        std::generate(block.begin(), block.end(), random);
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(block.size() * 8, package_size - written)));
    }
}

// Serves the manifest and the package file in 64 KiB pieces read from disk.
void add_routes(httplib::Server& server, const std::string& package, const nlohmann::json& manifest,
                std::size_t package_size = ::package_size) {
    server.Get("/update.json", [manifest](const httplib::Request&, httplib::Response& response) {
        response.set_content(manifest.dump(), "application/json");
    });
    server.Get(
        "/package", [package, package_size](const httplib::Request&, httplib::Response& response) {
            auto file = std::make_shared<std::ifstream>(package, std::ios::binary);
            response.set_content_provider(
                package_size, "application/octet-stream",
                [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::vector<char> piece(std::min<std::size_t>(length, 64 * 1024));
                    file->seekg(static_cast<std::streamoff>(offset));
                    file->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                    return sink.write(piece.data(), static_cast<std::size_t>(file->gcount()));
                });
        });
}

// One check and download-and-install; false when it did not reach the
// hand-over.
bool install_once(bridge::command_bridge& bridge, fake_host& host) {
    const auto submit = [&](const char* operation, nlohmann::json args) {
        auto slot = std::make_shared<std::optional<bridge::answer>>();
        bridge::incoming_call in;
        in.key = bridge.key().text();
        in.service = "updater";
        in.operation = operation;
        in.body = std::move(args);
        in.origin = bridge::local_origin;
        in.window_label = "main";
        bridge.submit(std::move(in), [slot](bridge::answer a) { *slot = std::move(a); });
        return slot;
    };
    auto checked = submit("check", nlohmann::json::object());
    while (!*checked) {
        host.drain();
        std::this_thread::yield();
    }
    if ((*checked)->type != bridge::answer::kind::value || (*checked)->value.is_null()) {
        std::fprintf(stderr, "check failed: %s\n", (*checked)->error.c_str());
        return false;
    }
    host.exit_requests.clear();
    auto installed = submit("download-and-install",
                            {{"onEvent", {{"__channel", 1}}}, {"rid", (*checked)->value["rid"]}});
    while (host.exit_requests.empty() && !*installed) {
        host.drain();
        std::this_thread::yield();
    }
    if (*installed) {
        std::fprintf(stderr, "install failed: %s\n", (*installed)->error.c_str());
        return false;
    }
    return true;
}

// The updater on a fake host, its cache folder inside `folder`, the installer
// recorded.
struct updater_on_host {
    updater_on_host(const temp_folder& folder, const std::string& manifest_url,
                    const std::string& pubkey)
        : grants(granted_capabilities("https://vantlex.com")), host(std::make_shared<fake_host>()),
          bridge(bridge::invocation_key::draw(), grants,
                 [this](std::function<void()> task) { host->post_to_main(std::move(task)); }),
          updater({[](const launch_command&) { return result<void>(); },
                   [] { return std::vector<std::string>{}; }, true}) {
        host->resolved.version = "0.5.0";
        host->resolved.parsed_version = parse_release_version("0.5.0").value();
        host->resolved.updater = {{manifest_url}, pubkey, "passive"};
        host->resolved.network.ca_file = test_certificate::get().certificate;
        host->resolved.cache_folder = folder.path() / "cache";
        updater.attach(*host, bridge);
    }

    // Removes the setups of earlier rounds.
    void clear_setups() const {
        for (const auto& entry : std::filesystem::directory_iterator(host->resolved.cache_folder)) {
            if (entry.path().filename().string().rfind("vey-setup-", 0) == 0) {
                std::filesystem::remove_all(entry.path());
            }
        }
    }

    grant_checker grants;
    std::shared_ptr<fake_host> host;
    bridge::command_bridge bridge;
    services::updater_service updater;
};

// One install of a 150 MiB package signed one way; prints how much the resident
// memory (file pages mapped for the check included) and the anonymous memory
// grew at their peak, sampled every 2 ms. False when the install failed.
bool report_large_package(bool legacy) {
    temp_folder folder;
    minisign_keys keys;
    const auto package = folder / "package.run";
    write_package(package, large_package_size);
    const auto signature_text = keys.sign(package, legacy);
    local_server server(std::make_unique<httplib::SSLServer>(
        test_certificate::get().certificate.c_str(), test_certificate::get().key.c_str()));
    server.start();
    add_routes(server.routes(), package,
               {{"version", "0.6.0"},
                {"platforms",
                 {{"linux-x86_64-setup",
                   {{"url", server.url("/package", "localhost", "https")},
                    {"signature", base64_of(signature_text)}}}}}},
               large_package_size);
    updater_on_host rig(folder, server.url("/update.json", "localhost", "https"),
                        keys.public_base64());

    const long rss_before = status_kib("VmRSS");
    const long anon_before = status_kib("RssAnon");
    std::atomic<bool> done = false;
    long rss_peak = rss_before;
    long anon_peak = anon_before;
    std::thread sampler([&] {
        while (!done) {
            rss_peak = std::max(rss_peak, status_kib("VmRSS"));
            anon_peak = std::max(anon_peak, status_kib("RssAnon"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool installed = install_once(rig.bridge, *rig.host);
    done = true;
    sampler.join();
    if (installed) {
        std::printf("150 MiB package, %s signature: peak resident memory grew by %ld KiB, "
                    "anonymous memory by %ld KiB\n",
                    legacy ? "legacy (\"Ed\", over the file)" : "prehashed (\"ED\")",
                    rss_peak - rss_before, anon_peak - anon_before);
    }
    return installed;
}

} // namespace

int main() {
    temp_folder folder;
    minisign_keys keys;
    const auto package = folder / "package.run";
    write_package(package);
    const auto signature_text = keys.sign(package);
    write_text(folder / "package.minisig", signature_text);
    const auto& certificate = test_certificate::get();

    local_server server(std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(),
                                                             certificate.key.c_str()));
    server.start();
    const auto package_url = server.url("/package", "localhost", "https");
    add_routes(server.routes(), package,
               {{"version", "0.6.0"},
                {"platforms",
                 {{"linux-x86_64-setup",
                   {{"url", package_url}, {"signature", base64_of(signature_text)}}}}}});

    updater_on_host rig(folder, server.url("/update.json", "localhost", "https"),
                        keys.public_base64());

    std::vector<double> ours;
    const long peak_before = peak_kib();
    for (int i = 0; i < rounds; ++i) {
        const auto start = clock_type::now();
        if (!install_once(rig.bridge, *rig.host)) {
            return 1;
        }
        ours.push_back(ms_since(start));
        rig.clear_setups();
    }
    const long peak_growth = peak_kib() - peak_before;

    std::vector<double> peer;
    const auto fetched = folder / "fetched.run";
    const auto command = "curl -sf --cacert '" + certificate.certificate + "' -o '" + fetched +
                         "' '" + package_url + "' && minisign -Vq -p '" + keys.public_file() +
                         "' -x '" + (folder / "package.minisig") + "' -m '" + fetched + "'";
    for (int i = 0; i < rounds; ++i) {
        const auto start = clock_type::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl or minisign failed\n");
            return 1;
        }
        peer.push_back(ms_since(start));
    }
    std::printf("updater: 50 MiB package, check + download + verify + setup "
                "copy: median %.0f ms "
                "(%d rounds)\n",
                median(ours), rounds);
    std::printf("curl + minisign -V of the same file: median %.0f ms\n", median(peer));
    std::printf("ratio updater / curl+minisign: %.2f\n", median(ours) / median(peer));
    std::printf("peak resident memory grew by %ld KiB during the updater's downloads\n",
                peak_growth);
    for (const bool legacy : {false, true}) {
        if (!report_large_package(legacy)) {
            return 1;
        }
    }
    return 0;
}
