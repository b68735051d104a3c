/*
 * Resolves the host settings from the application context, an environment lookup and a GPU device
 * folder. Identifier and version are copied and the version parsed, while the data and cache
 * folders come from XDG variables with home-folder fallbacks. The automation build then overrides
 * the network, updater and painting choices from VEY_TEST_ variables. The painting is decided
 * last, so that a test choice already set reaches it.
 */
#include "config/host_settings.hpp"

#include "config/build_settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vey {

namespace {

// A variable that is set but empty counts as unset.
const char* non_empty(const char* text) {
    return text && *text ? text : nullptr;
}

// $HOME, or the password database's entry when HOME is unset.
std::string home_folder(const environment_lookup& environment) {
    if (const char* home = non_empty(environment("HOME"))) {
        return home;
    }
    // When sysconf reports zero or -1, a 16384-byte buffer is used instead. A lookup error, a
    // missing entry or an empty home in the entry all yield an empty string.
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

// $<variable>/<identifier>, or ~/<fallback>/<identifier> when the variable is unset or empty.
std::filesystem::path user_folder(const environment_lookup& environment, const char* variable,
                                  const std::filesystem::path& fallback,
                                  const std::string& identifier) {
    // With XDG_DATA_HOME unset, HOME "/home/u", fallback ".local/share" and identifier "x", the
    // result is "/home/u/.local/share/x"; with no home folder it is empty.
    if (const char* base = non_empty(environment(variable))) {
        return std::filesystem::path(base) / identifier;
    }
    if (const auto home = home_folder(environment); !home.empty()) {
        return std::filesystem::path(home) / fallback / identifier;
    }
    return {};
}

// A whole number of seconds, at least 1; nullopt for anything else.
[[maybe_unused]] std::optional<std::chrono::seconds> seconds_of(const char* text) {
    // from_chars must consume the whole text: "30" gives 30 seconds, while "30s", "", "0", "-5", "
    // 30", "+30" or a value past the range of long give nullopt.
    if (!text) {
        return std::nullopt;
    }
    const std::string_view digits(text);
    long value = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (failed != std::errc() || end != digits.data() + digits.size() || value < 1) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

// Pieces are split at ";" and empty ones dropped, so "a:1:b:2;;c:3:d:4;" yields two entries; the
// last piece needs no trailing ";". Entries are stored without checking their form.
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

host_settings resolve_host_settings(const application_context& context,
                                    const environment_lookup& environment,
                                    const std::filesystem::path& gpu_device_folder) {
    host_settings settings;
    settings.identifier = context.app.identifier;
    settings.version = context.app.version;
    if (auto parsed = parse_release_version(settings.version)) {
        settings.parsed_version = std::move(parsed).value();
    }
    settings.data_folder =
        user_folder(environment, "XDG_DATA_HOME", ".local/share", context.app.identifier);
    settings.local_folder = settings.data_folder;
    settings.web_view_cache_folder = settings.local_folder.string() + "/cache";
    settings.cache_folder =
        user_folder(environment, "XDG_CACHE_HOME", ".cache", context.app.identifier);
    settings.updater = context.updater;
    // In other builds this branch is discarded at compile time, which leaves the helpers above
    // unused and the compiled-in updater values in force.
    if constexpr (build_settings::automation_allowed) {
        settings.network = read_test_network(environment);
        if (const char* key = non_empty(environment("VEY_TEST_UPDATER_PUBKEY"))) {
            settings.updater.pubkey = key;
        }
        if (const auto limit = seconds_of(environment("VEY_TEST_UPDATER_CONNECT_SECONDS"))) {
            settings.updater.connect_timeout = *limit;
        }
        if (const auto limit = seconds_of(environment("VEY_TEST_UPDATER_STALL_SECONDS"))) {
            settings.updater.stall_limit = *limit;
        }
        // Unlike the other variables, a set but empty value still reaches painting_named.
        if (const char* chosen = environment("VEY_TEST_PAINTING")) {
            settings.test_painting = painting_named(chosen);
        }
    }
    settings.web_view_painting =
        web_view_painting(settings.test_painting, environment, gpu_device_folder);
    return settings;
}

} // namespace vey
