/*
 * Reads an update manifest into a release, checking field types and the pub_date form as it goes.
 * read_manifest takes the version through read_version, then notes and pub_date through
 * optional_text and check_rfc3339. Last come url and signature, from the first matching platform
 * entry or else from the top level. The first failure ends the read with its text. platform_keys
 * builds the keys it is given from the processor this program was compiled for.
 */
#include "services/updater/manifest.hpp"

#include <array>

namespace vey::services {

namespace {

#if defined(__x86_64__)
// Chosen when compiling, so it names the processor the program itself was built for.
constexpr const char* processor = "x86_64";
#elif defined(__aarch64__)
constexpr const char* processor = "aarch64";
#elif defined(__i386__)
constexpr const char* processor = "i686";
#else
constexpr const char* processor = "unknown";
#endif

constexpr const char* rfc3339_form = "expected a date and time like 2026-01-31T12:00:00Z";

// Reads `count` digits at `at`; -1 when they are not all digits.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    // Checked before any character is read, so a text too short for the field gives -1 instead of
    // a read past its end.
    if (at + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. The caller has already checked
    // that month lies in 1..12, which the index needs.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The offset after the seconds: "Z", or "+HH:MM" / "-HH:MM".
result<void> check_offset(std::string_view rest) {
    // A lowercase "z" is accepted as well.
    if (rest == "Z" || rest == "z") {
        return {};
    }
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') {
        return error{"expected the offset Z or +HH:MM"};
    }
    const int hours = digits(rest, 1, 2);
    const int minutes = digits(rest, 4, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) {
        return error{"the offset is out of range"};
    }
    return {};
}

result<std::optional<std::string>> optional_text(const nlohmann::json& manifest,
                                                 const char* field) {
    const auto found = manifest.find(field);
    // An absent field and a null one are treated alike: no text.
    if (found == manifest.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    if (!found->is_string()) {
        return error{invalid_field_text(field)};
    }
    return std::optional<std::string>(found->get<std::string>());
}

// `url` and `signature` of a platform entry or of the manifest itself.
result<void> read_package(const nlohmann::json& holder, release& out) {
    // The url is checked before the signature, and out is written only once both are found, so a
    // failure leaves it unchanged.
    auto url = optional_text(holder, "url");
    if (!url) {
        return std::move(url).take_error();
    }
    if (!*url) {
        return error{missing_url_text};
    }
    auto signature = optional_text(holder, "signature");
    if (!signature) {
        return std::move(signature).take_error();
    }
    if (!*signature) {
        return error{missing_signature_text};
    }
    out.url = std::move(**url);
    out.signature = std::move(**signature);
    return {};
}

result<void> read_platform(const nlohmann::json& platforms, const std::vector<std::string>& keys,
                           release& out) {
    if (!platforms.is_object()) {
        return error{invalid_field_text("platforms")};
    }
    for (const auto& key : keys) {
        if (const auto entry = platforms.find(key); entry != platforms.end()) {
            // An entry under a wanted key that is not an object fails the read; later keys are not
            // tried.
            if (!entry->is_object()) {
                return error{invalid_field_text("platforms." + key)};
            }
            return read_package(*entry, out);
        }
    }
    return error{missing_platform_text(keys)};
}

result<release_version> read_version(const nlohmann::json& manifest) {
    auto version = optional_text(manifest, "version");
    if (!version) {
        return std::move(version).take_error();
    }
    // `name` is read only when `version` is absent or null. A `version` of another type fails
    // without trying `name`.
    if (!*version) {
        version = optional_text(manifest, "name");
        if (!version) {
            return std::move(version).take_error();
        }
    }
    if (!*version) {
        return error{missing_version_text};
    }
    return parse_release_version(**version);
}

} // namespace

std::string invalid_pub_date_text(std::string_view why) {
    return "invalid value for `pub_date`: " + std::string(why);
}

std::string missing_platform_text(const std::vector<std::string>& keys) {
    std::string names;
    for (const auto& key : keys) {
        // Each key is quoted in backticks and joined by ", ": {"linux-x86_64-setup",
        // "linux-x86_64"} lists as `linux-x86_64-setup`, `linux-x86_64`.
        names += (names.empty() ? "`" : ", `") + key + "`";
    }
    return "the platform key(s) " + names +
           " were not found on the updater response `platforms` object";
}

std::string invalid_field_text(std::string_view field) {
    return "invalid type for `" + std::string(field) + "` on the updater response: expected a text";
}

result<void> check_rfc3339(std::string_view text) {
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // Every field can be read first because digits is bounded. Requiring at least 20 characters
    // leaves one after the seconds, so rest below is never empty.
    if (text.size() < 20 || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 ||
        second < 0 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':') {
        return error{rfc3339_form};
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        return error{"the date is out of range"};
    }
    // A second of 60 is allowed for a leap second.
    if (hour > 23 || minute > 59 || second > 60) {
        return error{"the time is out of range"};
    }
    auto rest = text.substr(19);
    // A fraction is a point and any number of digits. For "...T12:00:00.5+01:00", end stops at 2
    // and "+01:00" is left for check_offset.
    if (rest.front() == '.') {
        std::size_t end = 1;
        while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') {
            ++end;
        }
        if (end == 1) {
            return error{"expected digits after the decimal point"};
        }
        rest.remove_prefix(end);
    }
    return check_offset(rest);
}

result<release> read_manifest(const nlohmann::json& manifest,
                              const std::vector<std::string>& platform_keys) {
    if (!manifest.is_object()) {
        return error{manifest_not_object_text};
    }
    release out;
    auto version = read_version(manifest);
    if (!version) {
        return std::move(version).take_error();
    }
    out.version = std::move(version).value();
    auto notes = optional_text(manifest, "notes");
    auto date = optional_text(manifest, "pub_date");
    // A wrong type for notes is reported before a wrong type for pub_date.
    if (!notes || !date) {
        return !notes ? std::move(notes).take_error() : std::move(date).take_error();
    }
    if (*date) {
        if (auto checked = check_rfc3339(**date); !checked) {
            return error{invalid_pub_date_text(checked.error_text())};
        }
    }
    out.notes = std::move(notes).value();
    out.date = std::move(date).value();
    const auto platforms = manifest.find("platforms");
    // A null platforms counts as absent, and the top-level url and signature are read instead.
    auto package = platforms != manifest.end() && !platforms->is_null()
                       ? read_platform(*platforms, platform_keys, out)
                       : read_package(manifest, out);
    if (!package) {
        return std::move(package).take_error();
    }
    out.raw = manifest;
    return out;
}

std::vector<std::string> platform_keys(bool installed_by_setup) {
    const std::string base = std::string("linux-") + processor;
    if (installed_by_setup) {
        // On x86_64, for a program installed by the setup, this gives {"linux-x86_64-setup",
        // "linux-x86_64"}.
        return {base + "-setup", base};
    }
    return {base};
}

} // namespace vey::services
