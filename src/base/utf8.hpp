#pragma once

// UTF-8 as the host takes it from the page and from SQLite: well-formed means the shortest
// encoding of a code point up to U+10FFFF that is not a surrogate (U+D800 to U+DFFF). Pure.

#include <cstddef>
#include <string>
#include <string_view>

namespace vey {

// The length (1 to 4) of the well-formed sequence that starts at `at`, or 0 when it is malformed
// or cut off by the end of the text. `at` lies inside the text.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

} // namespace vey
