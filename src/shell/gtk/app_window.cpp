/*
 * Builds the program's top-level GTK window around a WebKit web view and starts loading the
 * program's own start page. create makes the object through its private constructor, then
 * build_web_view sets up a data manager over the given data and cache folders, a context that
 * serves the "vey" scheme, a content manager with the page scripts and the view, and attaches the
 * bridge transport last. build_window then puts the view into a window sized, limited and given an
 * icon from the settings. The destroy handler clears m_window and runs on_closed, and the
 * destructor detaches the transport before destroying the window and letting go of the view.
 */
#include "shell/gtk/app_window.hpp"

#include "core/page_requests.hpp"

namespace vey::shell {

namespace {

// Only the program's own page gets the page scripts (the bridge among them).
constexpr const char* page_script_origins[] = {"vey://localhost/*", nullptr};

using user_script = handle<WebKitUserScript, webkit_user_script_unref>;
using application_info = handle<WebKitApplicationInfo, webkit_application_info_unref>;

// Each script goes into the top frame only, at document start, and only on pages whose address
// matches page_script_origins. The returned handle gives up our reference when the caller's
// temporary ends, after the script has been added.
user_script page_script(const std::string& source) {
    return user_script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                              page_script_origins, nullptr));
}

// The window shows the program's page and nothing else: navigation to another origin and new
// windows are refused (a link the user opens goes to the system's handler through the opener).
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
    // Response decisions return FALSE, which leaves them to the engine's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* address =
            webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only a navigation whose address core::is_local_address accepts goes ahead. Another
        // origin, a navigation without an address and every new-window decision fall through to
        // the refusal below.
        if (address && core::is_local_address(address)) {
            return FALSE;
        }
    }
    // Ignoring the decision and returning TRUE refuses it and stops any further handler from
    // deciding.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The engine's CPU painting where GL would be software too; its own choice where a GPU draws.
// A canvas encodes the same bytes either way; only how the window reaches the screen changes.
void apply_painting(WebKitSettings* settings, painting chosen) {
    // Only the cpu choice changes a setting, forbidding hardware acceleration. Any other value
    // keeps WebKit's default policy.
    if (chosen == painting::cpu) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

} // namespace

// Runs when a driver starts an automation session, with self being the app_window given when the
// handler was connected. The info handle drops our reference at the end of this scope, after the
// session has been given it.
void app_window::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
    const auto* window = static_cast<const app_window*>(self);
    const application_info held(webkit_application_info_new());
    auto* info = held.get();
    webkit_application_info_set_name(info, "vey");
    webkit_application_info_set_version(info, window->m_version.major, window->m_version.minor,
                                        window->m_version.patch);
    webkit_automation_session_set_application_info(session, info);
    // The driver asks for a browsing context; the program's one web view is it.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                         // Every browsing context the driver asks for is this same view, passed as
                         // user data when the handler is connected.
                         return WEBKIT_WEB_VIEW(view);
                     }),
                     window->m_view.get());
}

// The web view is built first because build_window puts m_view into the window. If building fails,
// the half-made object is destroyed and no window ever exists. on_closed is stored before building
// so that the destroy handler can reach it.
result<std::unique_ptr<app_window>> app_window::create(const window_settings& settings,
                                                       const window_icon& icon, web_setup setup,
                                                       std::function<void()> on_closed) {
    std::unique_ptr<app_window> created(new app_window());
    created->m_on_closed = std::move(on_closed);
    if (auto built = created->build_web_view(setup); !built) {
        return std::move(built).take_error();
    }
    created->build_window(settings, icon);
    const auto start = "vey://localhost/" + settings.url;
    webkit_web_view_load_uri(created->m_view.get(), start.c_str());
    return created;
}

result<void> app_window::build_web_view(const web_setup& setup) {
    m_data.reset(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", setup.data_folder.c_str(),
        "base-cache-directory", setup.cache_folder.c_str(), nullptr)));
    m_context.reset(webkit_web_context_new_with_website_data_manager(m_data.get()));
    // Both objects are checked together only after both have been made.
    if (!m_data || !m_context) {
        return error{"the web view's profile could not be set up"};
    }
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Every request on "vey" goes to setup.serve. Registering the scheme as secure and
    // CORS-enabled makes the engine treat its pages as a secure origin and apply CORS to fetches
    // on it.
    webkit_web_context_register_uri_scheme(m_context.get(), "vey", setup.serve, setup.serve_data,
                                           nullptr);
    auto* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, "vey");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vey");

    m_content.reset(webkit_user_content_manager_new());
    for (const auto& source : setup.page_scripts) {
        webkit_user_content_manager_add_script(m_content.get(), page_script(source).get());
    }
    // Developer tools, automatic window opening by scripts and back-forward gestures are all off.
    const object<WebKitSettings> settings(webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr));
    apply_painting(settings.get(), setup.web_view_painting);
    auto* view =
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager",
                     m_content.get(), "settings", settings.get(), "is-controlled-by-automation",
                     setup.automation_allowed ? TRUE : FALSE, nullptr);
    if (!view) {
        return error{"the web view could not be created"};
    }
    // A new widget's reference is floating: sinking makes it ours, held until the window is
    // destroyed, so that the view outlives the transport's use of it.
    m_view.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    // decide_policy needs no user data: it decides from the request alone.
    g_signal_connect(m_view.get(), "decide-policy", G_CALLBACK(decide_policy), nullptr);
    if (setup.automation_allowed) {
        // m_version is set only here, because on_automation_started is the only reader and is
        // connected only when automation is allowed.
        m_version = setup.version;
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(on_automation_started),
                         this);
    }
    // The transport is not owned. It is attached only once the view exists, and the destructor
    // detaches it, so it must outlive this window.
    m_transport = setup.transport;
    m_transport->attach(m_content.get(), m_view.get());
    return {};
}

void app_window::build_window(const window_settings& settings, const window_icon& icon) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, settings.title.c_str());
    gtk_window_set_default_size(m_window, static_cast<gint>(settings.width),
                                static_cast<gint>(settings.height));
    // Only a minimum size is given as a hint, so the window can grow without limit.
    GdkGeometry limits{};
    limits.min_width = static_cast<gint>(settings.min_width);
    limits.min_height = static_cast<gint>(settings.min_height);
    gtk_window_set_geometry_hints(m_window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(m_window, settings.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_window_set_resizable(m_window, settings.resizable);
    gtk_window_set_decorated(m_window, settings.decorations);
    // The pixbuf wraps icon.rgba without copying it: 8-bit RGBA with alpha, 4 bytes per pixel, so
    // each row is width × 4 bytes. No destroy function is given, so the pixels stay the caller's.
    const object<GdkPixbuf> pixels(
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, window_icon::width,
                                 window_icon::height, window_icon::width * 4, nullptr, nullptr));
    gtk_window_set_icon(m_window, pixels.get());

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view.get()));
    // Files dropped on the window are the shell's: the page must not navigate to them.
    gtk_drag_dest_unset(GTK_WIDGET(m_view.get()));
    // A page script calling window.close() arrives as the view's "close" signal and destroys the
    // window just as close() does.
    g_signal_connect(m_view.get(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<app_window*>(self)->close();
                     }),
                     this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* window = static_cast<app_window*>(self);
                         // m_window is cleared before on_closed runs, so a later close(),
                         // including the destructor's, does nothing.
                         window->m_window = nullptr;
                         if (window->m_on_closed) {
                             window->m_on_closed();
                         }
                     }),
                     this);
    // The widgets are shown first, and only then is the window presented.
    gtk_widget_show_all(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
}

void app_window::close() {
    if (m_window) {
        gtk_widget_destroy(GTK_WIDGET(m_window));
    }
}

// The transport is detached first, so that no message or load signal reaches it during teardown.
// Destroying the window may then run on_closed.
app_window::~app_window() {
    if (m_transport) {
        m_transport->detach();
    }
    close();
    // Let go once its window is gone, before the members that the window's handlers use.
    m_view.reset();
}

} // namespace vey::shell
