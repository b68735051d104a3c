#include "config/host_settings.hpp"

#include "config/build_settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vey {

namespace {

const char* non_empty(const char* text) {
    return text && *text ? text : nullptr;
}

// $HOME, or the password database's entry when HOME is unset.
std::string home_folder(const environment_lookup& environment) {
    if (const char* home = non_empty(environment("HOME"))) {
        return home;
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        non_empty(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

std::filesystem::path user_data_folder(const environment_lookup& environment,
                                       const std::string& identifier) {
    if (const char* data_home = non_empty(environment("XDG_DATA_HOME"))) {
        return std::filesystem::path(data_home) / identifier;
    }
    if (const auto home = home_folder(environment); !home.empty()) {
        return std::filesystem::path(home) / ".local" / "share" / identifier;
    }
    return {};
}

[[maybe_unused]] test_network read_test_network(const environment_lookup& environment) {
    test_network network;
    if (const char* entries = non_empty(environment("VEY_TEST_CONNECT_TO"))) {
        std::string_view rest(entries);
        while (!rest.empty()) {
            const auto end = std::min(rest.find(';'), rest.size());
            if (end > 0) {
                network.connect_to.emplace_back(rest.substr(0, end));
            }
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    if (const char* file = non_empty(environment("VEY_TEST_CA_FILE"))) {
        network.ca_file = file;
    }
    return network;
}

} // namespace

environment_lookup process_environment() {
    return [](const char* name) { return std::getenv(name); };
}

host_settings resolve_host_settings(const application_context& context,
                                    const environment_lookup& environment) {
    host_settings settings;
    settings.identifier = context.app.identifier;
    settings.version = context.app.version;
    settings.data_folder = user_data_folder(environment, context.app.identifier);
    settings.local_folder = settings.data_folder;
    settings.cloud_origin = build_settings::cloud_origin;
    settings.updater = context.updater;
    if constexpr (build_settings::automation_allowed) {
        settings.network = read_test_network(environment);
        if (const char* key = non_empty(environment("VEY_TEST_UPDATER_PUBKEY"))) {
            settings.updater.pubkey = key;
        }
        if (const char* chosen = environment("VEY_TEST_PAINTING")) {
            settings.test_painting = painting_named(chosen);
        }
    }
    return settings;
}

} // namespace vey
