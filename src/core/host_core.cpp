/*
 * Runs the host core's life cycle on a platform back end. Construction takes over the builder's
 * key and registries, and build() attaches and starts the services. run() posts open_window to the
 * loop and blocks in run_loop until the window closes or fails to open, then runs exit_order and
 * the after-exit task. page_channels forwards channel messages from any thread to the main thread.
 * It is shared, so queued deliveries stay valid after the core lets go of it.
 */
#include "core/host_core.hpp"

#include "config/build_settings.hpp"
#include "core/exit_codes.hpp"
#include "core/page_requests.hpp"

namespace vey::core {

// Channel messages reach the page from the main thread, and only while the page is there.
class page_channels : public bridge::channel_sink,
                      public std::enable_shared_from_this<page_channels> {
public:
    explicit page_channels(platform& backend) : m_platform(&backend) {}

    // Each delivery holds a shared reference to this object, and the open flag is read on the main
    // thread when the task runs. So messages still queued when close() runs are dropped there.
    void deliver(std::uint32_t id, std::uint64_t index, nlohmann::json message) override {
        m_platform->post_to_main(
            [self = shared_from_this(), id, index, message = std::move(message)] {
                if (self->m_open) {
                    self->m_platform->deliver_channel_message(id, index, message);
                }
            });
    }
    // Main thread.
    void close() { m_open = false; }

private:
    platform* m_platform;
    bool m_open = true; // read and written on the main thread only
};

// Member order matters here. m_platform is set before the bridge's posting lambda captures its raw
// pointer, and m_context is set before the bridge reads its grants.
host_core::host_core(app_builder builder, application_context context, host_settings settings,
                     std::unique_ptr<platform> backend)
    : m_context(std::move(context)), m_settings(std::move(settings)),
      m_platform(std::move(backend)), m_services(builder.take_services()),
      m_builtins(builder.take_builtins()),
      m_bridge(builder.take_key(), m_context.grants,
               [backend = m_platform.get()](std::function<void()> task) {
                   backend->post_to_main(std::move(task));
               }),
      m_channels(std::make_shared<page_channels>(*m_platform)) {}

host_core::~host_core() {
    // Closing first makes channel deliveries still queued on the main thread drop their messages.
    m_channels->close();
    m_workers.stop();
}

result<void> host_core::build() {
    // The back end's built-ins are added after the registered ones, so they attach, start and exit
    // last.
    for (auto& entry : m_platform->builtin_services()) {
        m_builtins.add(std::move(entry));
    }
    // Every service is attached before any start step runs. Registered services start first, and
    // the first failure stops the rest, so the built-ins are not started.
    m_services.attach_all(*this, m_bridge);
    m_builtins.attach_all(*this, m_bridge);
    if (auto started = m_services.start_all(); !started) {
        return started;
    }
    return m_builtins.start_all();
}

std::vector<std::string> host_core::page_scripts() const {
    std::string bridge_script = m_platform->bridge_script_template();
    const std::string placeholder = invocation_key_placeholder;
    // Only the first placeholder is replaced; a template without one is used unchanged.
    if (const auto at = bridge_script.find(placeholder); at != std::string::npos) {
        bridge_script.replace(at, placeholder.size(), m_bridge.key().text());
    }
    std::vector<std::string> scripts{std::move(bridge_script)};
    for (const auto* registry : {&m_services, &m_builtins}) {
        for (const auto& entry : registry->services()) {
            if (const auto script = entry->page_script(); !script.empty()) {
                scripts.emplace_back(script);
            }
        }
    }
    for (auto& script : m_platform->shell_scripts()) {
        scripts.push_back(std::move(script));
    }
    return scripts;
}

void host_core::post_to_main(std::function<void()> task) {
    m_platform->post_to_main(std::move(task));
}

void host_core::run_on_worker(std::function<void()> task) {
    m_workers.post(std::move(task));
}

bridge::channel host_core::open_channel(std::uint32_t id) {
    return {id, m_channels};
}

result<served_asset> host_core::asset(std::string_view path) const {
    return serve_asset(m_context.assets, path);
}

// If the window is open, closing it runs on_closed, which quits the loop; otherwise the loop is
// quit directly. Either way, run() then runs the exit order and the stored task.
void host_core::request_exit(std::function<void()> after) {
    m_after_exit = std::move(after);
    if (m_window_open) {
        m_platform->close_window();
    } else {
        m_platform->quit_loop();
    }
}

void host_core::open_window() {
    window_request request;
    // Assumes the context lists at least one window; only the first one is opened.
    request.settings = &m_context.windows.front();
    request.icon = &m_context.icon;
    request.profile_folder = m_settings.local_folder.string();
    request.cache_folder = m_settings.web_view_cache_folder.string();
    request.page_scripts = page_scripts();
    request.automation_allowed = build_settings::automation_allowed;
    request.web_view_painting = m_settings.web_view_painting;
    // A version that did not parse is passed as 0.0.0.
    request.version = m_settings.parsed_version.value_or(release_version{});
    request.page = this;
    request.on_closed = [this] {
        m_window_open = false;
        m_platform->quit_loop();
    };
    if (auto opened = m_platform->open_window(std::move(request)); !opened) {
        // On failure the error is kept and the loop is quit, so run() returns it without running
        // the exit order.
        m_setup_error = opened.error_text();
        m_platform->quit_loop();
        return;
    }
    m_window_open = true;
}

void host_core::exit_order() {
    m_channels->close();
    m_platform->release_window();
    m_services.exit_all();
    m_builtins.exit_all();
    m_workers.stop();
}

result<int> host_core::run() {
    // Posted rather than called, so the window opens from inside the running loop.
    m_platform->post_to_main([this] { open_window(); });
    m_platform->run_loop();
    if (m_setup_error) {
        return error{*m_setup_error};
    }
    // The after-exit task runs only after every service's exit step and after the workers have
    // stopped.
    exit_order();
    if (m_after_exit) {
        m_after_exit();
    }
    return exit_success;
}

} // namespace vey::core
