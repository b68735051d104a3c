#pragma once

// The settings the program works with, resolved once at start-up from the compiled-in
// configuration, the user's environment and the machine, then handed to every service when it
// attaches (service_host::settings) and by the host core to the back end with the window.
// Nothing else reads the environment or works out a folder. Read-only after start-up, so any
// thread may read them without a lock.

#include "config/app_context.hpp"
#include "config/environment.hpp"
#include "config/painting.hpp"
#include "config/release_version.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vey {

// Only the automation build (the one that allows WebDriver) fills this in, from its environment,
// so that the real program can talk TLS to local test servers under the real host names; every
// other build compiles the reading out and leaves it empty.
//   VEY_TEST_CONNECT_TO  entries "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT", separated by ";"
//   VEY_TEST_CA_FILE     a PEM file whose certificates are trusted instead of the system's roots
// The same build also reads VEY_TEST_UPDATER_PUBKEY (base64 of a minisign public-key file) in
// place of the compiled-in updater key, so that tests sign packages with a key pair they make
// themselves and no secret key is ever part of the sources, and VEY_TEST_UPDATER_CONNECT_SECONDS
// and VEY_TEST_UPDATER_STALL_SECONDS (whole seconds, at least 1) in place of the updater's
// connect time-out and stall limit, so that tests of a stalled server end in seconds.
struct test_network {
    std::vector<std::string> connect_to;
    std::string ca_file;

    bool empty() const { return connect_to.empty() && ca_file.empty(); }
};

struct host_settings {
    std::string identifier;
    std::string version; // the program's own version (build_settings::version)
    // `version` read as a semantic version, once, for the updater's comparison and the back end;
    // none when it is not one (the build accepts only major.minor.patch, so the program's own
    // always is).
    std::optional<release_version> parsed_version;
    // <user data folder>/<identifier>: $XDG_DATA_HOME, or ~/.local/share when it is unset or
    // empty, ~ being $HOME or the password database's entry. Holds the library database. Empty
    // when the user has no home folder.
    std::filesystem::path data_folder;
    // The per-user local folder: the cookie jar and the web view's profile. On this platform the
    // same folder as data_folder.
    std::filesystem::path local_folder;
    // <local folder>/cache: the web view's own cache.
    std::filesystem::path web_view_cache_folder;
    // <user cache folder>/<identifier>: $XDG_CACHE_HOME, or ~/.cache when it is unset or empty.
    // Holds the updater's downloads and the setup it starts. Empty when the user has no home
    // folder. Made (mode 0700) by the one who writes to it.
    std::filesystem::path cache_folder;
    updater_settings updater;
    test_network network;
    // VEY_TEST_PAINTING ("cpu" or "gl"), read by the automation build only, so that a benchmark
    // measures both ways on one machine: the web view paints so whatever the machine offers.
    // Unset, and in every other build, the machine decides.
    std::optional<painting> test_painting;
    // How the web view paints: test_painting when it is set, else as the machine's GL and
    // `gpu_device_folder` allow (config/painting.hpp).
    painting web_view_painting = painting::cpu;
};

// `gpu_device_folder` is read for the web view's painting only; tests name a folder of their own.
host_settings
resolve_host_settings(const application_context& context, const environment_lookup& environment,
                      const std::filesystem::path& gpu_device_folder = vey::gpu_device_folder);

} // namespace vey
