#pragma once

// Semantic versions, as the program's own version and update manifests write them:
// major.minor.patch, an optional pre-release ("-alpha.1") and optional build metadata
// ("+build.5"); leading "v" characters are ignored. Ordering follows semantic-versioning
// precedence: build metadata plays no part, a pre-release comes before its release, and
// pre-release identifiers compare numerically when both are numbers, else as text, a numeric one
// before a textual one. Pure; any thread.

#include "base/result.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vey {

struct release_version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // the dot-separated identifiers
    std::string build;                    // kept for display only

    // major.minor.patch[-pre][+build], without the "v"
    std::string text() const;
};

// "invalid semantic version `<text>`: <why>"
std::string invalid_version_text(std::string_view text, std::string_view why);

result<release_version> parse_release_version(std::string_view text);

std::strong_ordering compare_precedence(const release_version& a, const release_version& b);

} // namespace vey
