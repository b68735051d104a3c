/*
 * Validates UTF-8 one sequence at a time: utf8_sequence_length decodes a sequence and rejects
 * overlong forms, surrogates and code points past U+10FFFF, and both is_valid_utf8 and
 * to_valid_utf8 walk the text with it.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace vey {

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes; continuation bytes
    // 0x80 to 0xBF and the bytes 0xF8 to 0xFF match no pattern and give 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xe  ? 3
                               : (lead >> 3) == 0x1e ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The mask keeps the lead's payload bits: 0x7f >> 2 is 0x1f for two-byte leads, 0x0f for
    // three, 0x07 for four.
    std::uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3f);
    }
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // smallest rejects overlong forms: C0 80 decodes to 0, below 0x80, so it gives 0.
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto length = utf8_sequence_length(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::size_t at = 0;
    // The first pass only measures the well-formed prefix, taking ASCII bytes without a call, so a
    // valid text is copied in one step.
    while (at < text.size()) { // the common case: well-formed, copied once
        const auto length =
            static_cast<unsigned char>(text[at]) < 0x80 ? 1 : utf8_sequence_length(text, at);
        if (length == 0) {
            break;
        }
        at += length;
    }
    std::string out(text.substr(0, at));
    while (at < text.size()) {
        const auto length = utf8_sequence_length(text, at);
        if (length == 0) {
            // Only one byte is skipped per replacement, so each byte that starts no sequence
            // becomes its own U+FFFD and decoding picks up again at the next byte.
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace vey
