/*
 * Opens a URL with GIO's default handler for its scheme and turns a failed launch into an error
 * that names the URL.
 */
#include "shell/gtk/system_launcher.hpp"

#include "shell/gtk/handle.hpp"

#include <gio/gio.h>

namespace vey::shell {

result<void> system_launcher::open(const std::string& url) {
    GError* failure = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure)) {
        const error_handle owned(failure);
        // With no GError set, the message says that no handler was found.
        return error{"failed to open " + url + ": " +
                     (owned ? owned->message : "no handler for this address")};
    }
    return {};
}

} // namespace vey::shell
