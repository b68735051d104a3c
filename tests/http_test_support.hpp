#pragma once

// What the HTTP service's suites share: the service behind a real command bridge, HTTP servers
// on 127.0.0.1 (cpp-httplib, plain or TLS), a raw TCP server for responses no library writes,
// and a certificate made for the run.

#include "bridge/resources_service.hpp"
#include "fake_host.hpp"
#include "services/http/http_service.hpp"
#include "temp_folder.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace vey::testing_support {

using namespace std::chrono_literals;

inline bridge::bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string text_of(const bridge::bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Headers as http.start takes them: a list of [name, value] pairs.
inline nlohmann::json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
    auto out = nlohmann::json::array();
    for (const auto& [name, value] : list) {
        out.push_back(nlohmann::json::array({name, value}));
    }
    return out;
}

// What the page's client ends up with after start, send and reading the whole body.
struct fetched {
    std::string error; // the first failure, if any
    nlohmann::json head;
    std::string body;
    int reads = 0;
};

// The HTTP service (and resources.close) behind a command bridge with the program's grants for
// the given cloud origin; `extend` may change the table first. The service attaches with
// `settings` as the host's resolved settings. call() here is an http operation, waited for.
class http_rig : public bridge_rig {
public:
    explicit http_rig(vey::host_settings settings = {},
                      std::string cloud_origin = "https://vantlex.com",
                      const std::function<void(grant_table&)>& extend = {})
        : bridge_rig(table_for(cloud_origin, extend)) {
        host->resolved = std::move(settings);
        attach(service);
        attach(resources);
    }

    bridge::answer call(const std::string& operation, nlohmann::json args) {
        return wait(submit("http", operation, std::move(args)));
    }

    // http.start with JSON arguments, or with the body raw and the rest as header values.
    bridge::answer start(const std::string& method, const std::string& url,
                         const nlohmann::json& headers = nlohmann::json::array(),
                         std::optional<std::string> body = std::nullopt) {
        if (!body) {
            return call("start", {{"method", method}, {"url", url}, {"headers", headers}});
        }
        return wait(submit("http", "start", bytes_of(*body),
                           {{"method", method}, {"url", url}, {"headers", headers.dump()}}));
    }

    // start, send, then read-body until the end mark, as the page's client does.
    fetched fetch(const std::string& method, const std::string& url,
                  const nlohmann::json& headers = nlohmann::json::array(),
                  std::optional<std::string> body = std::nullopt) {
        return finish(start(method, url, headers, std::move(body)));
    }

    // send, then read-body until the end mark, after the given answer of http.start.
    fetched finish(const bridge::answer& started) {
        fetched out;
        if (started.type == bridge::answer::kind::failure) {
            out.error = started.error;
            return out;
        }
        auto head = call("send", {{"rid", started.value}});
        if (head.type == bridge::answer::kind::failure) {
            out.error = head.error;
            return out;
        }
        out.head = head.value;
        for (;;) {
            auto chunk = call("read-body", {{"rid", out.head["rid"]}});
            ++out.reads;
            if (chunk.type != bridge::answer::kind::raw || chunk.raw.empty()) {
                out.error = chunk.type == bridge::answer::kind::failure ? chunk.error : "no bytes";
                return out;
            }
            const bool end = chunk.raw.back() == 1;
            out.body.append(chunk.raw.begin(), chunk.raw.end() - 1);
            if (end) {
                return out;
            }
        }
    }

    static grant_table table_for(const std::string& origin,
                                 const std::function<void(grant_table&)>& extend) {
        auto table = granted_capabilities(origin);
        if (extend) {
            extend(table);
        }
        return table;
    }

    bridge::resources_service resources;
    services::http_service service;
};

// A cpp-httplib server on 127.0.0.1 and a port of its own, running on its own thread.
class local_server {
public:
    explicit local_server(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server)) {}
    ~local_server() {
        m_server->stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    httplib::Server& routes() { return *m_server; }

    void start() {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }

    int port() const { return m_port; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1",
                    const std::string& scheme = "http") const {
        return scheme + "://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A TCP server that answers every connection with fixed bytes, then keeps the connection open
// until the client closes it, so that a client waiting for more would hang.
class raw_server {
public:
    explicit raw_server(std::string response) : m_response(std::move(response)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~raw_server() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The head of the last request received.
    std::string request() const {
        std::lock_guard guard(m_lock);
        return m_request;
    }

private:
    // Waits for `fd` to be readable; false once the server is stopping.
    bool readable(int fd) {
        while (!m_stopping) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve() {
        while (readable(m_listener)) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos && readable(client)) {
                const auto n = ::read(client, chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                request.append(chunk, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard guard(m_lock);
                m_request = request;
            }
            ::send(client, m_response.data(), m_response.size(), MSG_NOSIGNAL);
            while (readable(client) && ::read(client, chunk, sizeof chunk) > 0) {
            }
            ::close(client);
        }
    }

    std::string m_response;
    mutable std::mutex m_lock;
    std::string m_request;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

// A key and a self-signed certificate for localhost, 127.0.0.1 and the cloud host (which tests
// reach through the test network switch), made once per run.
struct test_certificate {
    std::string key;
    std::string certificate;

    static const test_certificate& get() {
        // Removed at exit by this process only: a forked death-test child exits too.
        struct owned_folder {
            std::string path = [] {
                auto pattern =
                    (std::filesystem::temp_directory_path() / "vey-test-XXXXXX").string();
                return std::string(::mkdtemp(pattern.data()));
            }();
            pid_t owner = ::getpid();
            ~owned_folder() {
                if (::getpid() == owner) {
                    std::filesystem::remove_all(path);
                }
            }
            std::string operator/(const std::string& name) const { return path + "/" + name; }
        };
        static owned_folder folder;
        static const test_certificate made = [] {
            test_certificate files{folder / "key.pem", folder / "cert.pem"};
            const auto command =
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                "-nodes -days 2 -subj /CN=localhost -addext "
                "subjectAltName=DNS:localhost,DNS:vantlex.com,IP:127.0.0.1 -keyout '" +
                files.key + "' -out '" + files.certificate + "' 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                files = {};
            }
            return files;
        }();
        return made;
    }
};

// A gate a server handler waits at until the test opens it.
class gate {
public:
    void open() {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace vey::testing_support
