#pragma once

// Percent-decoding of the texts that reach the host inside URLs and request headers.

#include <string>
#include <string_view>

namespace vey {

// "%41" → "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

} // namespace vey
