#pragma once

// A service host for tests: work posted to the main thread or a worker is queued and run by
// drain(); dialogs answer from a script; the launcher and the exit request are recorded; the
// keyring is a map in memory (fake_credentials). basic_bridge_rig puts such a host and a
// command bridge together and makes the page's calls.

#include "bridge/command_bridge.hpp"
#include "bridge/service_registry.hpp"
#include "config/grants.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// An answer that arrives later: the bridge fills it on the main thread, that is while the rig
// runs the host's queued work.
using answer_slot = std::shared_ptr<std::optional<bridge::answer>>;

// A grant table, a host of type `Host` (a fake_host or one derived from it) and a command bridge
// over both; services attach to the host and the bridge. Everything here runs on the test's
// thread, which plays the main thread: answers arrive only while the rig runs the host's queue.
// The grants are the program's for its cloud origin unless the test hands in a narrower table.
template <class Host> class basic_bridge_rig {
public:
    explicit basic_bridge_rig(grant_table table = granted_capabilities("https://vantlex.com"))
        : grants(std::move(table)), host(std::make_shared<Host>()),
          bridge(bridge::invocation_key::draw(), grants,
                 [this](std::function<void()> task) { host->post_to_main(std::move(task)); }) {}
    basic_bridge_rig(const basic_bridge_rig&) = delete;
    basic_bridge_rig& operator=(const basic_bridge_rig&) = delete;

    void attach(bridge::service& service) { service.attach(*host, bridge); }

    // A call as the main window's local page makes it, with this run's key.
    bridge::incoming_call page_call(std::string service, std::string operation,
                                    bridge::call_body body = nlohmann::json::object(),
                                    std::map<std::string, std::string> headers = {}) const {
        bridge::incoming_call in;
        in.key = bridge.key().text();
        in.service = std::move(service);
        in.operation = std::move(operation);
        in.body = std::move(body);
        in.headers = std::move(headers);
        in.origin = bridge::local_origin;
        in.window_label = "main";
        return in;
    }

    // Hands the call to the bridge; its answer lands in the slot once the queue runs.
    answer_slot submit(bridge::incoming_call in) {
        auto slot = std::make_shared<std::optional<bridge::answer>>();
        bridge.submit(std::move(in), [slot](bridge::answer a) { *slot = std::move(a); });
        return slot;
    }
    answer_slot submit(std::string service, std::string operation,
                       bridge::call_body body = nlohmann::json::object(),
                       std::map<std::string, std::string> headers = {}) {
        return submit(page_call(std::move(service), std::move(operation), std::move(body),
                                std::move(headers)));
    }

    // Submits, then runs what is queued until the queue is empty, without waiting for other
    // threads; nullopt when no answer arrived by then.
    std::optional<bridge::answer> call(bridge::incoming_call in) {
        const auto slot = submit(std::move(in));
        host->drain();
        return std::move(*slot);
    }
    std::optional<bridge::answer> call(std::string service, std::string operation,
                                       bridge::call_body body = nlohmann::json::object(),
                                       std::map<std::string, std::string> headers = {}) {
        return call(page_call(std::move(service), std::move(operation), std::move(body),
                              std::move(headers)));
    }

    // Runs the main thread's work, as other threads queue it, until `done` holds or the time is
    // up; false then.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            host->drain();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A copy of the slot's answer once it has come (the slot keeps it, so a test may wait on it
    // again), or a failure "no answer in time".
    bridge::answer wait(const answer_slot& slot,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (!run_until([&slot] { return slot->has_value(); }, limit)) {
            return bridge::answer::failure("no answer in time");
        }
        return **slot;
    }

    grant_checker grants;
    std::shared_ptr<Host> host;
    bridge::command_bridge bridge;
};

using bridge_rig = basic_bridge_rig<fake_host>;

} // namespace vey::testing_support
