#pragma once

// The window "main" with its web view: the window built from its settings, the web view with a
// persistent profile and a cache in the folders it is given, painting as it is told, the
// program's scheme, the page scripts and the bridge's message handler. Main thread only.

#include "config/app_context.hpp"
#include "config/painting.hpp"
#include "config/release_version.hpp"
#include "shell/gtk/bridge_transport.hpp"
#include "shell/gtk/handle.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vey::shell {

struct web_setup {
    std::string data_folder;               // holds the web view's profile (local storage)
    std::string cache_folder;              // holds the web view's cache
    std::vector<std::string> page_scripts; // placed into every page, in this order
    bool automation_allowed = false;
    release_version version;                    // the program's, told to an automation session
    painting web_view_painting = painting::cpu; // host_settings::web_view_painting
    // Serves every request on the program's scheme.
    void (*serve)(WebKitURISchemeRequest* request, gpointer data) = nullptr;
    gpointer serve_data = nullptr;
    bridge_transport* transport = nullptr;
};

class app_window {
public:
    // Creates the window and its web view and starts loading the start page.
    static result<std::unique_ptr<app_window>> create(const window_settings& settings,
                                                      const window_icon& icon, web_setup setup,
                                                      std::function<void()> on_closed);
    ~app_window();
    app_window(const app_window&) = delete;
    app_window& operator=(const app_window&) = delete;

    GtkWindow* window() const { return m_window; }
    WebKitWebView* view() const { return m_view.get(); }

    // Closes the window as its close button would, without asking the page.
    void close();

private:
    app_window() = default;
    result<void> build_web_view(const web_setup& setup);
    void build_window(const window_settings& settings, const window_icon& icon);
    static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                      gpointer self);

    object<WebKitWebsiteDataManager> m_data;
    object<WebKitWebContext> m_context;
    object<WebKitUserContentManager> m_content;
    GtkWindow* m_window = nullptr; // owned by GTK until destroyed
    object<WebKitWebView> m_view;
    std::function<void()> m_on_closed;
    bridge_transport* m_transport = nullptr;
    release_version m_version; // told to an automation session
};

} // namespace vey::shell
