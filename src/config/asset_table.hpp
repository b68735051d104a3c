#pragma once

// The interface's files, compiled into the program Brotli-compressed (see pack_assets.cpp).
//
// Rows and slots are static data in read-only memory; nothing here allocates until a file is
// decompressed to be served. All functions are safe to call from any thread.

#include "base/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vey {

struct embedded_asset {
    std::string_view path; // with a leading "/"
    std::string_view mime;
    std::uint32_t offset;      // of the compressed bytes within the blob
    std::uint32_t stored_size; // compressed
    std::uint32_t size;        // decompressed
};

struct embedded_assets {
    std::span<const embedded_asset> rows;
    std::span<const std::uint16_t> slots; // row index + 1 per slot, 0 when empty; a power of two
    std::uint64_t seed;
    const unsigned char* blob;
    // Hashes of inline page scripts and styles for a content-security policy. The program serves
    // no such policy, so the lists stay empty; they are kept so that the record is complete.
    std::span<const std::string_view> page_hashes;
    std::span<const std::string_view> script_hashes;
};

// The row stored under exactly this path, or nullptr.
const embedded_asset* find_asset(const embedded_assets& assets, std::string_view path);

// The row that answers a request path: one trailing "/" and the leading "/" dropped, the rest
// percent-decoded, an empty path meaning "index.html"; a miss is retried with ".html" appended,
// with "/index.html" appended and as "index.html". nullptr when all four miss.
const embedded_asset* resolve_asset(const embedded_assets& assets, std::string_view request_path);

// The stored bytes of a row.
std::span<const unsigned char> stored_bytes(const embedded_assets& assets,
                                            const embedded_asset& row);

// The row's file bytes, decompressed.
result<std::vector<std::uint8_t>> decompress_asset(const embedded_assets& assets,
                                                   const embedded_asset& row);

} // namespace vey
