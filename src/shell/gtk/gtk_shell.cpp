/*
 * Runs the whole app on GTK: gtk_app owns the context, settings, the user and built-in service
 * registries, the command bridge with its single transport, the worker threads and the window, and
 * acts as the services' host and exit handler. make_gtk_shell initialises GTK, constructs the app
 * and calls build, which registers built-ins, attaches both registries to the bridge and starts
 * the user services. run posts open_window and enters gtk_main; the window then gets the keyed
 * bridge script, each user service's page script and the drag script, with serve_request answering
 * the scheme. After the loop, run tears down in a fixed order and then runs any stored exit
 * callback.
 */
#include "shell/gtk/gtk_shell.hpp"

#include "base/task_threads.hpp"
#include "bridge/command_bridge.hpp"
#include "bridge/resources_service.hpp"
#include "config/build_settings.hpp"
#include "services/path/path_service.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/bridge_transport.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/page_scripts.hpp"
#include "shell/gtk/system_launcher.hpp"
#include "shell/gtk/window_service.hpp"

#include <gtk/gtk.h>

#include <optional>

namespace vey::shell {

namespace {

// Number of threads that run_on_worker hands tasks to.
constexpr unsigned worker_threads = 4;

// Channel messages reach the page from the main thread, through whatever transport is attached.
class page_channels : public bridge::channel_sink {
public:
    explicit page_channels(bridge_transport& transport) : m_transport(&transport) {}
    // May be called from any thread; the message moves into a main-loop task because the transport
    // is main-thread only.
    void deliver(std::uint32_t id, std::uint64_t index, nlohmann::json message) override {
        // Each posted task holds its own copy of the shared flag, so a task still queued after
        // close() sees false and drops the message.
        auto alive = m_alive;
        post_to_main_loop([this, alive, id, index, message = std::move(message)] {
            if (*alive) {
                m_transport->deliver_channel_message(id, index, message);
            }
        });
    }
    void close() { *m_alive = false; }

private:
    bridge_transport* m_transport;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class gtk_app final : public shell_app, public bridge::service_host, public bridge::app_exit {
public:
    // Members initialise in declaration order: m_bridge takes the builder's key and
    // post_to_main_loop, m_transport the first window's label, and m_channels needs m_transport
    // already built.
    gtk_app(app_builder builder, application_context context)
        : m_context(std::move(context)),
          m_settings(resolve_host_settings(m_context, process_environment())),
          m_services(builder.take_services()),
          m_bridge(builder.take_key(), m_context.grants, post_to_main_loop),
          m_transport(m_bridge, m_context.windows.front().label),
          m_channels(std::make_shared<page_channels>(m_transport)) {}

    // Channels close before workers stop, so deliveries made while workers finish are dropped when
    // their main-loop tasks run.
    ~gtk_app() override {
        m_channels->close();
        m_workers.stop();
    }

    result<void> build();
    result<int> run() override;

    // service_host
    void post_to_main(std::function<void()> task) override { post_to_main_loop(std::move(task)); }
    void run_on_worker(std::function<void()> task) override { m_workers.post(std::move(task)); }
    bridge::resource_table& resources() override { return m_resources; }
    bridge::channel open_channel(std::uint32_t id) override { return {id, m_channels}; }
    bridge::dialog_backend& dialogs() override { return m_dialogs; }
    bridge::url_launcher& launcher() override { return m_launcher; }
    bridge::app_exit& exit() override { return *this; }
    const host_settings& settings() const override { return m_settings; }

    // app_exit
    void request_exit(std::function<void()> after) override {
        // Stored and run only after gtk_main returns in run, after teardown; with a window,
        // closing it triggers the on_closed callback that quits the loop, otherwise the loop quits
        // at once.
        m_after_exit = std::move(after);
        if (m_window) {
            m_window->close();
        } else {
            gtk_main_quit();
        }
    }

private:
    static void serve(WebKitURISchemeRequest* request, gpointer self);
    void serve_request(WebKitURISchemeRequest* request);
    void open_window();
    std::vector<std::string> page_scripts() const;

    application_context m_context;
    host_settings m_settings;
    bridge::service_registry m_services;
    bridge::service_registry m_builtins;
    bridge::command_bridge m_bridge;
    bridge_transport m_transport;
    std::shared_ptr<page_channels> m_channels;
    task_threads m_workers{worker_threads};
    bridge::resource_table m_resources;
    file_dialogs m_dialogs;
    system_launcher m_launcher;
    std::unique_ptr<app_window> m_window;
    std::function<void()> m_after_exit;
    std::optional<std::string> m_setup_error;
};

result<void> gtk_app::build() {
    // Built-ins live in their own registry; both registries attach to the bridge, user services
    // first, but only the user services are started, and their result is build's result.
    m_builtins.add(std::make_unique<services::path_service>());
    m_builtins.add(std::make_unique<bridge::resources_service>());
    m_builtins.add(std::make_unique<window_service>(
        [this] { return m_window ? m_window->window() : nullptr; }));
    m_services.attach_all(*this, m_bridge);
    m_builtins.attach_all(*this, m_bridge);
    return m_services.start_all();
}

std::vector<std::string> gtk_app::page_scripts() const {
    std::string bridge_script = scripts::bridge_js;
    const std::string placeholder = "@VEY_INVOCATION_KEY@";
    // The bridge script's placeholder is replaced, first occurrence only, with the invocation key
    // text.
    bridge_script.replace(bridge_script.find(placeholder), placeholder.size(),
                          m_bridge.key().text());
    // Order: bridge script first, then each user service's non-empty page script in registry
    // order, then the drag-region script; built-ins add none.
    std::vector<std::string> list{std::move(bridge_script)};
    for (const auto& entry : m_services.services()) {
        if (const auto script = entry->page_script(); !script.empty()) {
            list.emplace_back(script);
        }
    }
    list.emplace_back(scripts::drag_region_js);
    return list;
}

void gtk_app::serve(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<gtk_app*>(self)->serve_request(request);
}

void gtk_app::serve_request(WebKitURISchemeRequest* request) {
    const std::string address = webkit_uri_scheme_request_get_uri(request);
    const std::string path = webkit_uri_scheme_request_get_path(request)
                                 ? webkit_uri_scheme_request_get_path(request)
                                 : "/";
    const auto refuse = [request](const char* why) {
        const error_handle failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
        webkit_uri_scheme_request_finish_error(request, failure.get());
    };
    // Only requests whose origin equals bridge::local_origin are served.
    if (origin_of(address) != bridge::local_origin) {
        return refuse("unknown host");
    }
    // The transport looks first, so bridge paths never reach the asset table.
    if (m_transport.handle_scheme_request(request, path)) {
        return;
    }
    // Lookup and decompression fail with different texts, telling a missing asset from a damaged
    // one.
    const auto* row = resolve_asset(m_context.assets, path);
    if (!row) {
        return refuse("not in the asset table");
    }
    auto bytes = decompress_asset(m_context.assets, *row);
    if (!bytes) {
        return refuse("damaged asset");
    }
    // The decompressed buffer moves to the heap and backs the GBytes without a copy; its free
    // function deletes it once the stream drops the last reference.
    auto* owned = new bridge::bytes(std::move(bytes).value());
    const bytes_handle data(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer data) { delete static_cast<bridge::bytes*>(data); }, owned));
    const object<GInputStream> stream(g_memory_input_stream_new_from_bytes(data.get()));
    const std::string mime(row->mime);
    // Finished with only a MIME type, so assets here carry no extra headers.
    webkit_uri_scheme_request_finish(
        request, stream.get(), static_cast<gint64>(g_bytes_get_size(data.get())), mime.c_str());
}

void gtk_app::open_window() {
    web_setup setup;
    setup.data_folder = m_settings.local_folder.string();
    setup.page_scripts = page_scripts();
    setup.automation_allowed = build_settings::automation_allowed;
    setup.serve = serve;
    setup.serve_data = this;
    setup.transport = &m_transport;
    auto created = app_window::create(m_context.windows.front(), m_context.icon, std::move(setup),
                                      [] { gtk_main_quit(); });
    if (!created) {
        // A creation failure is saved and the loop quit; run returns it as its error and skips the
        // teardown.
        m_setup_error = created.error_text();
        gtk_main_quit();
        return;
    }
    m_window = std::move(created).value();
    m_dialogs.set_parent(m_window->window());
}

result<int> gtk_app::run() {
    // Posted rather than called, so the window is created as the loop's first task inside
    // gtk_main.
    post_to_main_loop([this] { open_window(); });
    gtk_main();
    if (m_setup_error) {
        return error{*m_setup_error};
    }
    // Teardown order: dialog parent cleared, channels closed so queued deliveries drop, transport
    // detached, window destroyed, services exited, workers stopped, then the exit callback.
    m_dialogs.set_parent(nullptr);
    m_channels->close();
    m_transport.detach();
    m_window.reset();
    m_services.exit_all();
    m_workers.stop();
    if (m_after_exit) {
        m_after_exit();
    }
    return exit_success;
}

} // namespace

result<std::unique_ptr<shell_app>> make_gtk_shell(app_builder builder,
                                                  application_context context) {
    g_set_prgname("vey");
    g_set_application_name(context.app.product_name.c_str());
    // gtk_init_check fails instead of exiting when no display opens; the app is not built then.
    if (!gtk_init_check(nullptr, nullptr)) {
        return error{"the event loop could not be created: cannot open the display"};
    }
    auto app = std::make_unique<gtk_app>(std::move(builder), std::move(context));
    // If starting the services fails, the app is destroyed here, running its destructor, and the
    // error is returned.
    if (auto built = app->build(); !built) {
        return std::move(built).take_error();
    }
    return std::unique_ptr<shell_app>(std::move(app));
}

} // namespace vey::shell
