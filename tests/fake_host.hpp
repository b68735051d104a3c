#pragma once

// A service host for tests: work posted to the main thread or a worker is queued and run by
// drain(); dialogs answer from a script; the launcher and the exit request are recorded; the
// keyring is a map in memory (fake_credentials).

#include "bridge/command_bridge.hpp"
#include "bridge/service_registry.hpp"
#include "config/grants.hpp"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vey::testing_support {

// The keyring of the fakes: secrets by key in memory, thread-safe, answering before the call
// returns; `unavailable` plays a machine without a keyring (get finds nothing, set fails with
// `set_failure`), `refusal` a keyring that refuses every call, `silent` one that never answers
// (the calls wait until shut() drops them, as the program's exit does).
class fake_credentials : public bridge::credential_store {
public:
    void get(std::string key, outcome<std::optional<std::string>> done) override {
        std::unique_lock guard(m_lock);
        if (keep_waiting(done)) {
            return;
        }
        if (refusal) {
            guard.unlock();
            return done(error{*refusal});
        }
        const auto found = secrets.find(key);
        std::optional<std::string> secret;
        if (!unavailable && found != secrets.end()) {
            secret = found->second;
        }
        guard.unlock();
        done(std::move(secret));
    }
    void set(std::string key, std::string secret, outcome<void> done) override {
        std::unique_lock guard(m_lock);
        if (keep_waiting(done)) {
            return;
        }
        if (refusal || unavailable) {
            const error failure{refusal ? *refusal : set_failure};
            guard.unlock();
            return done(failure);
        }
        secrets[key] = std::move(secret);
        guard.unlock();
        done({});
    }
    void remove(std::string key, outcome<void> done) override {
        std::unique_lock guard(m_lock);
        if (keep_waiting(done)) {
            return;
        }
        if (refusal) {
            guard.unlock();
            return done(error{*refusal});
        }
        secrets.erase(key);
        guard.unlock();
        done({});
    }
    // Drops the waiting calls without answering them, and every later call.
    void shut() {
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard guard(m_lock);
            m_shut = true;
            dropped.swap(m_waiting);
        }
    }
    std::size_t waiting_calls() {
        std::lock_guard guard(m_lock);
        return m_waiting.size();
    }

    std::map<std::string, std::string> secrets;
    bool unavailable = false;
    std::string set_failure = "no keyring answered";
    std::optional<std::string> refusal;
    bool silent = false;

private:
    template <class Done> bool keep_waiting(Done& done) {
        if (m_shut) {
            return true;
        }
        if (!silent) {
            return false;
        }
        m_waiting.push_back([kept = std::move(done)] {});
        return true;
    }

    std::mutex m_lock;
    std::vector<std::function<void()>> m_waiting;
    bool m_shut = false;
};

class fake_host : public bridge::service_host,
                  public bridge::dialog_backend,
                  public bridge::url_launcher,
                  public bridge::app_exit,
                  public bridge::channel_sink,
                  public std::enable_shared_from_this<fake_host> {
public:
    void post_to_main(std::function<void()> task) override { queue(std::move(task)); }
    void run_on_worker(std::function<void()> task) override { queue(std::move(task)); }
    bridge::resource_table& resources() override { return m_resources; }
    bridge::channel open_channel(std::uint32_t id) override {
        return bridge::channel(id, shared_from_this());
    }
    bridge::dialog_backend& dialogs() override { return *this; }
    bridge::url_launcher& launcher() override { return *this; }
    bridge::credential_store& credentials() override { return keyring; }
    bridge::app_exit& exit() override { return *this; }
    const host_settings& settings() const override { return resolved; }

    void show(const bridge::dialog_request& request,
              std::function<void(std::optional<std::string>)> done) override {
        dialog_requests.push_back(request);
        done(next_dialog_answer);
    }
    result<void> open(const std::string& url) override {
        std::lock_guard guard(m_lock);
        opened_urls.push_back(url);
        return launch_failure ? result<void>(error{*launch_failure}) : result<void>();
    }
    void request_exit(std::function<void()> after) override { exit_requests.push_back(after); }
    void deliver(std::uint32_t id, std::uint64_t index, nlohmann::json message) override {
        std::lock_guard guard(m_lock);
        channel_messages.push_back({id, index, std::move(message)});
    }

    // Runs queued tasks (and the tasks they queue) until none is left.
    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard guard(m_lock);
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    struct channel_message {
        std::uint32_t id;
        std::uint64_t index;
        nlohmann::json message;
    };

    // The channel messages so far, taken under the lock: a service's network thread may be
    // delivering more meanwhile.
    std::vector<channel_message> delivered_messages() {
        std::lock_guard guard(m_lock);
        return channel_messages;
    }

    // What the services see as the resolved settings; tests point the folders at their own.
    vey::host_settings resolved;
    std::optional<std::string> next_dialog_answer;
    std::optional<std::string> launch_failure;
    std::vector<bridge::dialog_request> dialog_requests;
    std::vector<std::string> opened_urls;
    std::vector<std::function<void()>> exit_requests;
    std::vector<channel_message> channel_messages;
    fake_credentials keyring;

private:
    void queue(std::function<void()> task) {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
    }

    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
    bridge::resource_table m_resources;
};

// The program's grants, a bridge over them and a host; services attach to both. call() submits
// a call from the main window's local page and answers what the page would receive.
class bridge_rig {
public:
    bridge_rig()
        : grants(granted_capabilities("https://vantlex.com")), host(std::make_shared<fake_host>()),
          bridge(bridge::invocation_key::draw(), grants,
                 [this](std::function<void()> task) { host->post_to_main(std::move(task)); }) {}

    void attach(bridge::service& service) { service.attach(*host, bridge); }

    // Submits and drains; nullopt when no answer arrived.
    std::optional<bridge::answer> call(std::string service, std::string operation,
                                       bridge::call_body body = nlohmann::json::object(),
                                       std::map<std::string, std::string> headers = {}) {
        auto in = page_call(std::move(service), std::move(operation), std::move(body));
        in.headers = std::move(headers);
        return submit(std::move(in));
    }

    // A call as the main window's local page makes it, with this run's key.
    bridge::incoming_call page_call(std::string service, std::string operation,
                                    bridge::call_body body = nlohmann::json::object()) const {
        bridge::incoming_call in;
        in.key = bridge.key().text();
        in.service = std::move(service);
        in.operation = std::move(operation);
        in.body = std::move(body);
        in.origin = bridge::local_origin;
        in.window_label = "main";
        return in;
    }

    std::optional<bridge::answer> submit(bridge::incoming_call in) {
        std::optional<bridge::answer> received;
        bridge.submit(std::move(in), [&received](bridge::answer a) { received = std::move(a); });
        host->drain();
        return received;
    }

    grant_checker grants;
    std::shared_ptr<fake_host> host;
    bridge::command_bridge bridge;
};

} // namespace vey::testing_support
