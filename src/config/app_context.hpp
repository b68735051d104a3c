#pragma once

// The program's whole configuration, compiled in. build_app_context assembles it once, on the
// context creation thread, before the window exists; afterwards it is read-only and may be read
// from any thread without a lock.

#include "config/asset_table.hpp"
#include "config/grants.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vey {

struct app_descriptor {
    std::string product_name;
    std::string version;
    std::string identifier; // names the per-user data folder
    std::string package_name;
    std::string package_short_name;
    std::vector<std::string> package_authors;
    std::string package_description;
};

// Sizes are logical pixels; the display's scaling multiplies them.
struct window_settings {
    std::string label;
    std::string title;
    std::string url; // a path inside the asset table
    double width = 0;
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    std::optional<double> max_width, max_height;
    std::optional<double> x, y; // none: the system places the window
    bool create = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false; // off: the web view keeps its profile (local storage) between runs
    bool use_https_scheme = false;
    bool javascript_disabled = false;
};

// The configuration's own security switches, all off. Off, content_security_policy means the
// configuration sets no policy: the page's policy is the fixed one that the GTK back end sends
// with every file of the interface (src/shell/gtk/gtk_platform.cpp).
struct security_switches {
    bool content_security_policy = false;
    bool freeze_prototype = false;
    bool asset_protocol = false;
    bool isolation_frame = false;
    bool extra_headers = false;
    bool inline_capabilities = false;
};

// All off: the host's script interface is not placed on the page as a global object.
struct application_switches {
    bool global_script_interface = false;
};

struct updater_settings {
    std::vector<std::string> endpoints;
    std::string pubkey;       // base64 of a minisign public-key file (comment line, key line)
    std::string install_mode; // how the installer is run: "passive" (the setup's "/P")
    // An updater request that has not connected within connect_timeout, or that receives less
    // than a byte a second for stall_limit, fails; a slow transfer that keeps moving never does.
    std::chrono::seconds connect_timeout{30};
    std::chrono::seconds stall_limit{30};
};

struct window_icon {
    static constexpr int width = 32;
    static constexpr int height = 32;
    std::array<std::uint8_t, width * height * 4> rgba; // 8-bit RGBA, rows top to bottom
};

struct application_context {
    app_descriptor app;
    std::vector<window_settings> windows;
    security_switches security;
    application_switches application;
    updater_settings updater;
    embedded_assets assets;
    window_icon icon;
    grant_checker grants;
};

// Builds the configuration from the embedded assets; reads nothing outside the program.
application_context build_app_context(embedded_assets assets);

// The default window icon's pixels.
const window_icon& default_window_icon();

} // namespace vey
