/*
 * Parses, prints and orders semantic versions. parse_release_version peels the text in steps:
 * leading "v" characters, then build metadata after the first "+", then pre-release identifiers
 * after the first "-" of what remains, then exactly three numeric fields. The first failing step
 * returns an error naming the whole input. compare_precedence orders versions by their numbers,
 * then by pre-release identifiers through compare_identifier, and ignores build metadata.
 */
#include "config/release_version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vey {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_characters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// A numeric field: digits only, no leading zero (except "0" itself), fitting 64 bits.
bool read_number(std::string_view text, std::uint64_t& out) {
    // Leading zeros are refused before conversion, so "01" fails while "0" and "10" pass.
    // from_chars then reports values beyond 64 bits as out of range, which also fails.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out);
    return failure == std::errc() && end == text.data() + text.size();
}

// Keeps empty pieces: "a..b" gives "a", "", "b", and "" gives one empty piece, which the
// identifier checks then refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Numbers are compared as digit strings without converting them, so identifiers longer than 64
// bits still order correctly. Text compares bytewise, so "alpha" < "beta" and "Beta" < "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros the longer number is the greater one.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (a_number != b_number) {
        return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

} // namespace

std::string invalid_version_text(std::string_view text, std::string_view why) {
    return "invalid semantic version `" + std::string(text) + "`: " + std::string(why);
}

std::string release_version::text() const {
    // Fields print in decimal without leading zeros and the input's leading "v" is not restored,
    // so "v1.2.3-rc.1+b" prints as "1.2.3-rc.1+b".
    auto out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i) {
        out += (i == 0 ? "-" : ".") + pre_release[i];
    }
    return build.empty() ? out : out + "+" + build;
}

result<release_version> parse_release_version(std::string_view text) {
    const auto original = text;
    // Any number of leading "v"s is dropped, so "vv1.0.0" parses like "1.0.0".
    while (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    release_version version;
    // Build metadata is cut off first, so a "-" inside it, as in "1.0.0+a-b", is not read as a
    // pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
        for (const auto part : split(version.build, '.')) {
            if (!identifier_characters(part)) {
                return error{invalid_version_text(original, "invalid build metadata")};
            }
        }
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        // Hyphens after the first "-" stay inside the identifiers. "1.0.0-x-y.01" takes "x-y" as
        // its first identifier, then fails on "01".
        for (const auto part : split(text.substr(dash + 1), '.')) {
            if (!identifier_characters(part) ||
                (all_digits(part) && part.size() > 1 && part[0] == '0')) {
                return error{invalid_version_text(original, "invalid pre-release")};
            }
            version.pre_release.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    const auto numbers = split(text, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) ||
        !read_number(numbers[1], version.minor) || !read_number(numbers[2], version.patch)) {
        return error{invalid_version_text(original, "expected major.minor.patch")};
    }
    return version;
}

std::strong_ordering compare_precedence(const release_version& a, const release_version& b) {
    if (const auto order =
            std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    // If either side lacks a pre-release, two empty lists are equal; otherwise the release ranks
    // above the pre-release, so 1.0.0 > 1.0.0-alpha.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
               : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                            : std::strong_ordering::less;
    }
    const auto shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const auto order = compare_identifier(a.pre_release[i], b.pre_release[i]); order != 0) {
            return order;
        }
    }
    // When all shared identifiers are equal, the longer list wins, so 1.0.0-alpha < 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

} // namespace vey
