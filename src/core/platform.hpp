#pragma once

// The narrow interface between the platform-neutral host core (host_core.hpp) and one desktop
// back end (GTK + WebKitGTK in src/shell/gtk/; a fake one in the tests). The back end owns the
// event loop, the window with its web view, the program's URI scheme, the native dialogs, the
// system's URL handler and the user's keyring; everything else (bridge, services, workers,
// resources, channels, page scripts, start and exit order) is the core's.
//
// Threads: post_to_main and credentials are thread-safe; every other member is called on the main
// thread.

#include "base/result.hpp"
#include "bridge/command_bridge.hpp"
#include "bridge/platform.hpp"
#include "bridge/service.hpp"
#include "config/app_context.hpp"
#include "config/host_settings.hpp"
#include "config/release_version.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vey::core {

// A file of the embedded interface, ready to be answered.
struct served_asset {
    std::vector<std::uint8_t> bytes;
    std::string mime;
};

// What the core offers the back end's web view while the window exists.
class page_host {
public:
    virtual ~page_host() = default;
    // Where the page's calls go; the back end decides each call's origin itself.
    virtual bridge::command_bridge& bridge() = 0;
    // The embedded file for a path on the program's scheme, or the reason it cannot be served.
    virtual result<served_asset> asset(std::string_view path) const = 0;
    // A new page is loading in the window: what the old one held between calls is let go.
    virtual void page_replaced() = 0;
};

// Everything the back end needs to build the window "main".
struct window_request {
    const window_settings* settings = nullptr;
    const window_icon* icon = nullptr;
    std::string profile_folder;            // the web view's profile (local storage)
    std::string cache_folder;              // the web view's cache
    std::vector<std::string> page_scripts; // placed into every page, in this order
    bool automation_allowed = false;
    painting web_view_painting = painting::cpu; // host_settings::web_view_painting
    release_version version; // the program's (host_settings::parsed_version), told to automation
    page_host* page = nullptr;
    // Called once the window has closed, whoever closed it.
    std::function<void()> on_closed;
};

class platform {
public:
    virtual ~platform() = default;

    // Queues the task for the main loop; it runs once, in the order posted. Thread-safe.
    virtual void post_to_main(std::function<void()> task) = 0;
    // Runs the event loop until quit_loop.
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;

    virtual bridge::dialog_backend& dialogs() = 0;
    virtual bridge::url_launcher& launcher() = 0;
    virtual bridge::credential_store& credentials() = 0;
    // The back end's own built-in operations (the window's).
    virtual std::vector<std::unique_ptr<bridge::service>> builtin_services() = 0;

    // The page side of the bridge, with "@VEY_INVOCATION_KEY@" where the run's key belongs.
    virtual std::string bridge_script_template() const = 0;
    // Scripts of the back end placed after the services' scripts.
    virtual std::vector<std::string> shell_scripts() const = 0;

    // Creates the window with its web view and starts loading the start page. The error is
    // the reason the window or the web view could not be made.
    virtual result<void> open_window(window_request request) = 0;
    // Closes the window as its close button would; on_closed follows.
    virtual void close_window() = 0;
    // Lets go of the window and its web view once the loop has ended; the page is gone. Keyring
    // calls still waiting are dropped then (credential_store), so the exit never waits for them.
    virtual void release_window() = 0;
    // Hands message `index` of channel `id` to the page.
    virtual void deliver_channel_message(std::uint32_t id, std::uint64_t index,
                                         const nlohmann::json& message) = 0;
};

} // namespace vey::core
