#pragma once

// URL allow-list matching after the URL Pattern standard, for the patterns this program uses:
// literal text with "*" standing for any text within its component. A pattern names its
// components up to some point; the components before that point default to "" and those after
// it to "*", and a pattern with a host but no port admits only the scheme's default port.

#include <optional>
#include <string>
#include <string_view>

namespace vey {

struct url_parts {
    std::string protocol; // lower case, without ":"
    std::string hostname; // lower case
    std::string port;     // "" for the scheme's default port
    std::string pathname;
    std::string search; // without "?"
    std::string hash;   // without "#"
};

// Splits an absolute URL into its components. nullopt for what a browser would not accept as
// an absolute URL, and conservatively also for URLs with white space, control characters or
// percent signs in the host: such URLs match no pattern.
std::optional<url_parts> parse_url(std::string_view url);

class url_pattern {
public:
    static std::optional<url_pattern> parse(std::string_view pattern);
    bool matches(const url_parts& url) const;
    bool matches(std::string_view url) const;

private:
    url_parts m_parts; // each component a glob in which "*" matches any text
};

} // namespace vey
