#pragma once

// The HTTP service: the page's only way to the network, for its fetch-style client.
//
// http.start {method, url, headers: [[name, value], ...]} answers a request id (rid). A request
//   with a body sends its bytes raw, and then method, url and headers (the pairs as JSON text)
//   travel as the call's header values (a streamed body is read on a worker thread). The URL
//   must pass the allow-list (url_check.hpp).
//   The service adds Origin (the page's origin) and, when the request has none, User-Agent;
//   framing and hop-by-hop headers are the network layer's and are not taken from the page.
// http.send {rid} answers {status, statusText, url, headers: [[name, value], ...], rid} once
//   the final response's head has arrived, after at most 10 redirects, each target checked
//   against the allow-list again. The request id is consumed; the answer's rid names the body.
// http.read-body {rid} answers raw bytes: what has arrived since the last read, followed by one
//   byte, 1 at the end of the body (the body id is then consumed) and 0 otherwise. 101, 103,
//   204, 205 and 304 responses have an empty body.
// http.cancel {rid} and http.cancel-body {rid} abandon a request or a body and free the id; a
//   waiting send or read-body then fails with "request canceled". resources.close does the same.
//
// Requests have no time-out; HTTPS certificates are verified against the system's root
// certificates. In the automation build the host's test network settings (host_settings.hpp) may
// name a CA file to trust instead and hosts to connect to elsewhere; every other build has none.
// Cookies live in the cookie jar (cookie_jar.hpp) in the host's local folder: opened by the
// start-up step ("cannot find the local data folder: the user has no home folder" when there is
// no such folder), written by the exit step. The checks run on the main thread, the network on
// the service's own thread (net/curl_engine.hpp); answers come from either.

#include "bridge/service.hpp"
#include "net/curl_engine.hpp"
#include "services/http/cookie_jar.hpp"
#include "services/http/http_resources.hpp"

#include <memory>
#include <string>

namespace vey::services {

inline constexpr const char* unreadable_body_text = "failed to read the request body";
inline constexpr const char* no_local_folder_text =
    "cannot find the local data folder: the user has no home folder";

// The request that http.start's arguments describe, before the URL check and without its body;
// the error is the text the call fails with.
result<net::fetch_request> decode_start(const bridge::call& call);

class http_service : public bridge::service {
public:
    http_service() = default;
    ~http_service() override;

    std::string_view name() const override { return "http"; }
    void attach(bridge::service_host& host, bridge::operation_table& operations) override;
    result<void> start() override;
    void exit() override;

private:
    void start_request(bridge::call call, bridge::reply reply);
    void admit(net::fetch_request request, bridge::reply reply);
    void send(bridge::call call, bridge::reply reply);
    void read_body(bridge::call call, bridge::reply reply);
    void cancel(bridge::call call, bridge::reply reply, http_resources::kind role);

    bridge::service_host* m_host = nullptr;
    std::string m_jar_folder; // the host's local folder
    cookie_jar m_jar;
    std::shared_ptr<net::curl_engine> m_engine;
    std::shared_ptr<http_resources> m_resources;
};

} // namespace vey::services
