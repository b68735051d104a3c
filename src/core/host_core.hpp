#pragma once

// The host core: everything of the running program that does not depend on the desktop back
// end. It takes over the registered services and the built-in operations (app_builder.hpp),
// adds the back end's own built-ins after them, attaches them all to the command bridge, runs
// their start-up steps, opens the window when the loop starts and, once the window has closed,
// runs the exit order: channels closed, window let go, every service's exit step once
// (registered services in their order of registration, then the built-ins), workers stopped,
// then whatever the exit request asked to run afterwards (a restart, an installer).
//
// Threads: construction, build() and run() on the main thread, which becomes the loop's; the
// service_host members are thread-safe where service.hpp says so.

#include "base/task_threads.hpp"
#include "bridge/command_bridge.hpp"
#include "bridge/resource_table.hpp"
#include "bridge/service_registry.hpp"
#include "config/app_context.hpp"
#include "config/host_settings.hpp"
#include "core/app_builder.hpp"
#include "core/platform.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vey::core {

inline constexpr const char* invocation_key_placeholder = "@VEY_INVOCATION_KEY@";
inline constexpr unsigned worker_threads = 4;

class page_channels;

class host_core final : public bridge::service_host, public bridge::app_exit, public page_host {
public:
    host_core(app_builder builder, application_context context, host_settings settings,
              std::unique_ptr<platform> backend);
    ~host_core() override;
    host_core(const host_core&) = delete;
    host_core& operator=(const host_core&) = delete;

    // Attaches every service and runs the start-up steps; the first failing step's error.
    result<void> build();
    // Runs the loop with the window until it closes and the exit order has run: the exit code,
    // or the reason the window or its web view could not be created.
    result<int> run();

    // What every page gets before its own scripts: the bridge (with this run's key), the
    // services' scripts in registration order, then the back end's.
    std::vector<std::string> page_scripts() const;

    // service_host
    void post_to_main(std::function<void()> task) override;
    void run_on_worker(std::function<void()> task) override;
    bridge::resource_table& resources() override { return m_resources; }
    bridge::channel open_channel(std::uint32_t id) override;
    bridge::dialog_backend& dialogs() override { return m_platform->dialogs(); }
    bridge::url_launcher& launcher() override { return m_platform->launcher(); }
    bridge::credential_store& credentials() override { return m_platform->credentials(); }
    bridge::app_exit& exit() override { return *this; }
    const host_settings& settings() const override { return m_settings; }

    // app_exit
    void request_exit(std::function<void()> after) override;

    // page_host
    bridge::command_bridge& bridge() override { return m_bridge; }
    result<served_asset> asset(std::string_view path) const override;
    void page_replaced() override { m_resources.clear(); }

private:
    void open_window();
    void exit_order();

    application_context m_context;
    host_settings m_settings;
    std::unique_ptr<platform> m_platform;
    bridge::service_registry m_services;
    bridge::service_registry m_builtins;
    bridge::command_bridge m_bridge;
    std::shared_ptr<page_channels> m_channels;
    bridge::resource_table m_resources;
    bool m_window_open = false;
    std::function<void()> m_after_exit;
    std::optional<std::string> m_setup_error;
    task_threads m_workers{worker_threads}; // last: stopped first if the core goes early
};

} // namespace vey::core
