#pragma once

// The hash behind the asset table's perfect-hash index. The build tool searches for a seed that
// sends every path to a slot of its own; the program hashes a request path with the same seed.

#include <cstdint>
#include <string_view>

namespace vey {

// FNV-1a over the bytes, started from the seed and finished with a 64-bit mix so that the low
// bits (which pick the slot) depend on every byte.
constexpr std::uint64_t asset_hash(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

} // namespace vey
