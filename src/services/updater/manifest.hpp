#pragma once

// The update manifest that an update server answers for the manifest URL, read into the release
// it offers. Pure; any thread.
//
// The manifest is a JSON object: `version` (or its alias `name`), optional `notes` and
// `pub_date` (RFC 3339), and either `platforms` (an object of platform key -> {url, signature})
// or top-level `url` and `signature`. With `platforms`, the first of the given platform keys that
// has an entry is used and the top-level pair is not read.

#include "base/result.hpp"
#include "config/release_version.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vey::services {

inline constexpr const char* manifest_not_object_text = "the updater response is not a JSON object";
inline constexpr const char* missing_version_text =
    "the `version` field was not set on the updater response";
inline constexpr const char* missing_url_text =
    "the `url` field was not set on the updater response";
inline constexpr const char* missing_signature_text =
    "the `signature` field was not set on the updater response";

// "invalid value for `pub_date`: <why>"
std::string invalid_pub_date_text(std::string_view why);
// "the platform key(s) `a`, `b` were not found on the updater response `platforms` object"
std::string missing_platform_text(const std::vector<std::string>& keys);
// "invalid type for `<field>` on the updater response: expected a text"
std::string invalid_field_text(std::string_view field);

struct release {
    release_version version;
    std::optional<std::string> notes;
    std::optional<std::string> date; // pub_date as the manifest wrote it
    std::string url;
    std::string signature;
    nlohmann::json raw; // the whole manifest
};

// Checks an RFC 3339 date-time ("2026-01-31T12:00:00Z", "...T12:00:00.5+01:00"): the error text
// is the reason it does not parse.
result<void> check_rfc3339(std::string_view text);

result<release> read_manifest(const nlohmann::json& manifest,
                              const std::vector<std::string>& platform_keys);

// The keys this program's packages are published under, most specific first:
// "<system>-<processor>-setup" when the program was installed by the setup program (the
// packaging marks the program file so), then "<system>-<processor>".
std::vector<std::string> platform_keys(bool installed_by_setup);

} // namespace vey::services
