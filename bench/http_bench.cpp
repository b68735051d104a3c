// A 10 MiB GET through the HTTP service as the page's client makes it: http.start, http.send,
// then http.read-body until the end mark, each answer awaited before the next call. The server is
// cpp-httplib on 127.0.0.1; the peer is one plain libcurl transfer of the same body into memory.
//
// Built with the dev preset as vey_http_bench; make bench runs it.

#include "http_test_support.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vey;
using namespace vey::testing_support;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr std::size_t body_size = 10 * 1024 * 1024;
constexpr int rounds = 15;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Runs the main thread's tasks until the answer is there, without sleeping between them.
bridge::answer await(http_rig& rig, const answer_slot& slot) {
    for (;;) {
        rig.host->drain();
        if (*slot) {
            return std::move(**slot);
        }
        std::this_thread::yield();
    }
}

bridge::answer call(http_rig& rig, const std::string& operation, nlohmann::json args) {
    auto answer = await(rig, rig.submit("http", operation, std::move(args)));
    if (answer.type == bridge::answer::kind::failure) {
        std::fprintf(stderr, "http.%s failed: %s\n", operation.c_str(), answer.error.c_str());
        std::exit(1);
    }
    return answer;
}

// One fetch of the whole body; the number of read-body calls it took.
int fetch_through_service(http_rig& rig, const std::string& url) {
    const auto rid =
        call(rig, "start", {{"method", "GET"}, {"url", url}, {"headers", nlohmann::json::array()}})
            .value;
    const auto body_rid = call(rig, "send", {{"rid", rid}}).value["rid"];
    std::size_t received = 0;
    int reads = 0;
    for (bool end = false; !end; ++reads) {
        const auto chunk = call(rig, "read-body", {{"rid", body_rid}});
        end = chunk.raw.back() == 1;
        received += chunk.raw.size() - 1;
    }
    if (received != body_size) {
        std::fprintf(stderr, "received %zu bytes of %zu\n", received, body_size);
        std::exit(1);
    }
    return reads;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
    auto* body = static_cast<std::vector<char>*>(into);
    body->insert(body->end(), data, data + size * count);
    return size * count;
}

void fetch_with_libcurl(const std::string& url) {
    std::vector<char> body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    const auto code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK || body.size() != body_size) {
        std::fprintf(stderr, "libcurl fetch failed\n");
        std::exit(1);
    }
}

struct timing {
    double best = 0;
    double median = 0;
};

template <class Fetch> timing time_rounds(Fetch fetch) {
    fetch(); // warm-up: connection, page cache
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = clock_type::now();
        fetch();
        times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main() {
    const std::string body(body_size, 'q');
    local_server server;
    server.routes().Get("/ten", [&body](const httplib::Request&, httplib::Response& reply) {
        reply.set_content(body, "application/octet-stream");
    });
    server.start();
    const auto url = server.url("/ten");

    http_rig rig;
    int reads = 0;
    const auto service = time_rounds([&] { reads = fetch_through_service(rig, url); });
    const auto peer = time_rounds([&] { fetch_with_libcurl(url); });
    rig.service.exit();

    const double mib = static_cast<double>(body_size) / (1024 * 1024);
    std::printf("http: GET of %.0f MiB through the service, %d reads: best %.1f ms, median %.1f ms "
                "(%.0f MiB/s)  (libcurl alone: best %.1f ms, median %.1f ms)\n",
                mib, reads, service.best, service.median, mib / service.median * 1000, peer.best,
                peer.median);
}
