/*
 * Assembles the compiled-in configuration: one main window of 1180 by 820 logical pixels, no
 * smaller than 900 by 640, showing index.html; the updater's single endpoint and public key with
 * passive install; and grants derived from the cloud origin.
 */
#include "config/app_context.hpp"

#include "config/build_settings.hpp"

namespace vey {

namespace {

window_settings main_window() {
    window_settings window;
    window.label = "main";
    window.title = "Vey";
    window.url = "index.html";
    window.width = 1180;
    window.height = 820;
    window.min_width = 900;
    window.min_height = 640;
    return window;
}

} // namespace

// The security and application switches keep their defaults, all off.
application_context build_app_context(embedded_assets assets) {
    return application_context{
        app_descriptor{"Vey",
                       build_settings::version,
                       build_settings::identifier,
                       "Vey",
                       "vey",
                       {"you"},
                       "Generador de códigos QR con personalización visual completa"},
        {main_window()},
        security_switches{},
        application_switches{},
        updater_settings{
            {build_settings::updater_endpoint}, build_settings::updater_pubkey, "passive"},
        assets,
        default_window_icon(),
        grant_checker(granted_capabilities(build_settings::cloud_origin)),
    };
}

} // namespace vey
