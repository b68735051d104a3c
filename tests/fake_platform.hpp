#pragma once

// A desktop back end for tests of the host core: a loop of posted tasks that waits for work
// from other threads until it is told to quit, a window that is a record of what the core asked
// for, and channel messages kept in a list. Dialogs answer nothing; the launcher records; the
// keyring is the fakes' map in memory.

#include "core/platform.hpp"
#include "fake_host.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vey::testing_support {

class fake_platform final : public core::platform,
                            public bridge::dialog_backend,
                            public bridge::url_launcher {
public:
    struct delivered {
        std::uint32_t id;
        std::uint64_t index;
        nlohmann::json message;
    };

    // Runs on the loop once the window is open; tests submit their calls here.
    std::function<void(fake_platform&)> on_window_opened;
    // When set, the window cannot be made and this is the reason.
    std::optional<std::string> window_error;
    // Added to the core's built-ins.
    std::vector<std::unique_ptr<bridge::service>> builtins;

    void post_to_main(std::function<void()> task) override {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
        m_wake.notify_one();
    }
    void run_loop() override {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [this] { return m_quit || !m_tasks.empty(); });
                if (m_quit) {
                    m_quit = false;
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }
    void quit_loop() override {
        std::lock_guard guard(m_lock);
        m_quit = true;
        m_wake.notify_one();
    }

    bridge::dialog_backend& dialogs() override { return *this; }
    bridge::url_launcher& launcher() override { return *this; }
    bridge::credential_store& credentials() override { return keyring; }
    std::vector<std::unique_ptr<bridge::service>> builtin_services() override {
        return std::move(builtins);
    }
    std::string bridge_script_template() const override { return "bridge(@VEY_INVOCATION_KEY@)"; }
    std::vector<std::string> shell_scripts() const override { return {"shell script"}; }

    result<void> open_window(core::window_request request) override {
        if (window_error) {
            return error{*window_error};
        }
        window = std::move(request);
        window_open = true;
        if (on_window_opened) {
            post_to_main([this] { on_window_opened(*this); });
        }
        return {};
    }
    // As the real window does: on_closed follows at once.
    void close_window() override {
        if (window_open) {
            window_open = false;
            window->on_closed();
        }
    }
    void release_window() override {
        released = true;
        keyring.shut();
    }
    void deliver_channel_message(std::uint32_t id, std::uint64_t index,
                                 const nlohmann::json& message) override {
        channel_messages.push_back({id, index, message});
    }

    void show(const bridge::dialog_request&,
              std::function<void(std::optional<std::string>)> done) override {
        done(std::nullopt);
    }
    result<void> open(const std::string& url) override {
        opened_urls.push_back(url);
        return {};
    }

    // Submits a call as the window's own page would; the answer arrives on the loop.
    void call(std::string service, std::string operation, nlohmann::json args,
              bridge::reply::sink answer) {
        bridge::incoming_call in;
        in.key = key();
        in.service = std::move(service);
        in.operation = std::move(operation);
        in.body = std::move(args);
        in.origin = bridge::local_origin;
        in.window_label = window->settings->label;
        window->page->bridge().submit(std::move(in), std::move(answer));
    }
    // The run's key, as the page finds it in the bridge script.
    std::string key() const {
        const auto& script = window->page_scripts.front();
        return script.substr(7, script.size() - 8);
    }

    std::optional<core::window_request> window;
    bool window_open = false;
    bool released = false;
    std::vector<delivered> channel_messages; // main thread only
    std::vector<std::string> opened_urls;
    fake_credentials keyring;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
};

// A back end whose window closes as soon as it has opened, or cannot be made when `window_error`
// is given: for start-up tests, as a platform factory.
inline result<std::unique_ptr<core::platform>>
platform_closing_at_once(std::optional<std::string> window_error = std::nullopt) {
    auto backend = std::make_unique<fake_platform>();
    backend->window_error = std::move(window_error);
    backend->on_window_opened = [](fake_platform& self) { self.close_window(); };
    return std::unique_ptr<core::platform>(std::move(backend));
}

} // namespace vey::testing_support
