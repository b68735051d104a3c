/*
 * Implements core::platform on GTK: the main loop, the scheme server, one app window and the
 * dialog, launcher, keyring and window-service back ends. open_window stores the page host, builds
 * a bridge_transport for its bridge and passes serve with this object as the scheme handler to
 * app_window::create. serve_request refuses non-local addresses, lets the transport take bridge
 * requests and otherwise answers with the page's asset under the content security policy.
 * release_window, also run by the destructor, clears the dialog parent, detaches the transport,
 * shuts the keyring store and drops the window, while the transport object itself remains.
 */
#include "shell/gtk/gtk_platform.hpp"

#include "core/page_requests.hpp"
#include "shell/gtk/app_window.hpp"
#include "shell/gtk/bridge_transport.hpp"
#include "shell/gtk/file_dialogs.hpp"
#include "shell/gtk/handle.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/page_scripts.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "shell/gtk/secret_store.hpp"
#include "shell/gtk/system_launcher.hpp"
#include "shell/gtk/window_service.hpp"

#include <gtk/gtk.h>

namespace vey::shell {

namespace {

// Every file of the interface comes with a policy that keeps the page to the program's own
// origin: no script, style, connection, frame or form target elsewhere; images only from the
// program or made by the interface itself (data: and blob: addresses).
constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self'; connect-src 'self'; media-src 'none'; "
    "object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "form-action 'none'; base-uri 'none'";

// Every served asset gets the policy header next to its MIME type.
void finish_with_asset(WebKitURISchemeRequest* request, core::served_asset asset) {
    finish_scheme_request(request, std::move(asset.bytes), asset.mime,
                          {{"Content-Security-Policy", content_security_policy}});
}

// A refusal finishes the request as a GIO not-found error with `why` as its message, so the page
// sees a failed load, not a response.
void refuse(WebKitURISchemeRequest* request, const std::string& why) {
    const error_handle failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str()));
    webkit_uri_scheme_request_finish_error(request, failure.get());
}

class gtk_platform final : public core::platform {
public:
    // The keyring store is keyed by the app's identifier and product name.
    explicit gtk_platform(const application_context& context)
        : m_credentials(context.app.identifier, context.app.product_name) {}

    void post_to_main(std::function<void()> task) override { post_to_main_loop(std::move(task)); }
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }

    bridge::dialog_backend& dialogs() override { return m_dialogs; }
    bridge::url_launcher& launcher() override { return m_launcher; }
    bridge::credential_store& credentials() override { return m_credentials; }
    std::vector<std::unique_ptr<bridge::service>> builtin_services() override {
        std::vector<std::unique_ptr<bridge::service>> list;
        // window_service gets a getter, not a pointer, so it sees null before open_window succeeds
        // and after release_window.
        list.push_back(std::make_unique<window_service>(
            [this] { return m_window ? m_window->window() : nullptr; }));
        return list;
    }

    std::string bridge_script_template() const override { return scripts::bridge_js; }
    std::vector<std::string> shell_scripts() const override { return {scripts::drag_region_js}; }

    result<void> open_window(core::window_request request) override;
    void close_window() override {
        if (m_window) {
            m_window->close();
        }
    }
    // The transport itself stays until the back end goes: the exit steps may still answer
    // calls, and those answers go nowhere once it is detached.
    // The page has gone, so nothing waits for the keyring any more, and the exit must not.
    void release_window() override {
        // The parent is cleared before the window it points to is destroyed below.
        m_dialogs.set_parent(nullptr);
        if (m_transport) {
            m_transport->detach();
        }
        m_credentials.shut();
        m_window.reset();
    }
    void deliver_channel_message(std::uint32_t id, std::uint64_t index,
                                 const nlohmann::json& message) override {
        if (m_transport) {
            m_transport->deliver_channel_message(id, index, message);
        }
    }

    // Destruction always goes through release_window's steps first.
    ~gtk_platform() override { release_window(); }

private:
    // Trampoline with the C signature the scheme registration takes; `self` is the gtk_platform
    // passed as serve_data in open_window.
    static void serve(WebKitURISchemeRequest* request, gpointer self) {
        static_cast<gtk_platform*>(self)->serve_request(request);
    }
    void serve_request(WebKitURISchemeRequest* request);

    core::page_host* m_page = nullptr;
    std::unique_ptr<bridge_transport> m_transport;
    std::unique_ptr<app_window> m_window;
    file_dialogs m_dialogs;
    system_launcher m_launcher;
    secret_store m_credentials;
};

void gtk_platform::serve_request(WebKitURISchemeRequest* request) {
    const char* address = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Nothing is served until open_window sets m_page, and only addresses core::is_local_address
    // accepts.
    if (!m_page || !address || !core::is_local_address(address)) {
        return refuse(request, core::unknown_host_text);
    }
    // A request with no path is served as the root, "/".
    const std::string_view page_path = path ? path : "/";
    // The transport looks first, so its invoke and answer paths never reach the asset lookup.
    if (m_transport && m_transport->handle_scheme_request(request, page_path)) {
        return;
    }
    // Anything else is a page asset; a failed lookup becomes a not-found error carrying the
    // lookup's error text.
    auto asset = m_page->asset(page_path);
    if (!asset) {
        return refuse(request, asset.error_text());
    }
    finish_with_asset(request, std::move(asset).value());
}

result<void> gtk_platform::open_window(core::window_request request) {
    m_page = request.page;
    // The transport must exist before the window because setup.transport points at it;
    // page_replaced captures the page pointer, not this.
    m_transport = std::make_unique<bridge_transport>(m_page->bridge(), request.settings->label,
                                                     [page = m_page] { page->page_replaced(); });
    web_setup setup;
    setup.data_folder = std::move(request.profile_folder);
    setup.cache_folder = std::move(request.cache_folder);
    setup.page_scripts = std::move(request.page_scripts);
    setup.automation_allowed = request.automation_allowed;
    setup.web_view_painting = request.web_view_painting;
    setup.version = std::move(request.version);
    setup.serve = serve;
    setup.serve_data = this;
    setup.transport = m_transport.get();
    auto created = app_window::create(*request.settings, *request.icon, std::move(setup),
                                      std::move(request.on_closed));
    // On failure m_window stays empty, so close_window and the window getter see no window, while
    // m_page and m_transport stay set.
    if (!created) {
        return std::move(created).take_error();
    }
    m_window = std::move(created).value();
    // Dialogs are parented to the window only once it exists.
    m_dialogs.set_parent(m_window->window());
    return {};
}

} // namespace

result<std::unique_ptr<core::platform>> make_gtk_platform(const application_context& context) {
    // Program and application names are set before GTK is initialised.
    g_set_prgname("vey");
    g_set_application_name(context.app.product_name.c_str());
    // gtk_init_check returns false instead of exiting when no display opens, which becomes an
    // error result here.
    if (!gtk_init_check(nullptr, nullptr)) {
        return error{"the event loop could not be created: cannot open the display"};
    }
    return std::unique_ptr<core::platform>(std::make_unique<gtk_platform>(context));
}

} // namespace vey::shell
