/*
 * Draws the per-run key, holds it as 32 lower-case hex digits and compares presented keys against
 * it.
 */
#include "bridge/invocation_key.hpp"

#include "base/os_error.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vey::bridge {

invocation_key invocation_key::draw() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // An interrupted read is retried; any other error, or a read of zero bytes, aborts.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            std::fprintf(stderr, "cannot draw the invocation key: %s\n",
                         os_error_reason(errno).c_str());
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    return from_bytes(bytes);
}

invocation_key invocation_key::from_bytes(const std::array<std::uint8_t, 16>& bytes) {
    static const char digits[] = "0123456789abcdef";
    invocation_key key;
    for (auto byte : bytes) {
        // The high nibble comes first, so byte 0x3c becomes "3c".
        key.m_text += digits[byte >> 4];
        key.m_text += digits[byte & 0xf];
    }
    return key;
}

bool invocation_key::matches(std::string_view presented) const {
    // Only a length mismatch ends the comparison early. The XOR of every character pair is ORed
    // into difference, so any single differing character leaves it nonzero.
    if (presented.size() != m_text.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        difference |= static_cast<unsigned char>(m_text[i] ^ presented[i]);
    }
    return difference == 0;
}

} // namespace vey::bridge
