#pragma once

// SHA-384 (the SHA-512 compression with its own initial values, cut to 48 bytes). The migration
// bookkeeping stores this digest of each migration's text; it is computed here rather than by a
// crypto library because only this one digest is needed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vey::services {

using sha384_digest = std::array<std::uint8_t, 48>;

class sha384 {
public:
    sha384();
    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // Ends the digest; the object is spent afterwards.
    sha384_digest finish();

    static sha384_digest of(std::string_view text);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint64_t, 8> m_state;
    std::array<std::uint8_t, 128> m_block{};
    std::size_t m_filled = 0;
    std::uint64_t m_length = 0; // bytes so far; messages beyond 2^61 bytes do not occur here
};

} // namespace vey::services
