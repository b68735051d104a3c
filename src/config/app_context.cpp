#include "config/app_context.hpp"

#include "config/build_settings.hpp"

#include <charconv>

namespace vey {

namespace {

semantic_version parse_version(std::string_view text) {
    semantic_version version;
    int* fields[] = {&version.major, &version.minor, &version.patch};
    for (int* field : fields) {
        const auto dot = text.find('.');
        const auto part = text.substr(0, dot);
        std::from_chars(part.data(), part.data() + part.size(), *field);
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return version;
}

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

application_context build_app_context(embedded_assets assets) {
    return application_context{
        app_descriptor{"Vey",
                       build_settings::version,
                       parse_version(build_settings::version),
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
