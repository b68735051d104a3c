/*
 * Looks up the embedded interface files through a perfect-hash index over their paths, maps
 * request paths onto them and decompresses their Brotli-stored bytes.
 */
#include "config/asset_table.hpp"

#include "base/percent_decode.hpp"
#include "config/asset_hash.hpp"

#include <brotli/decode.h>

namespace vey {

const embedded_asset* find_asset(const embedded_assets& assets, std::string_view path) {
    if (assets.slots.empty()) {
        return nullptr;
    }
    // Masking requires slots.size() to be a power of two.
    const auto mask = assets.slots.size() - 1;
    const auto slot = assets.slots[asset_hash(path, assets.seed) & mask];
    // A slot holds a one-based row number, and 0 marks an empty slot.
    if (slot == 0 || slot > assets.rows.size()) {
        return nullptr;
    }
    const auto& row = assets.rows[slot - 1];
    // An unknown path can hash onto an occupied slot, so the stored path must match exactly.
    return row.path == path ? &row : nullptr;
}

const embedded_asset* resolve_asset(const embedded_assets& assets, std::string_view request_path) {
    if (!request_path.empty() && request_path.back() == '/') {
        request_path.remove_suffix(1);
    }
    if (!request_path.empty() && request_path.front() == '/') {
        request_path.remove_prefix(1);
    }
    std::string name = percent_decode(request_path);
    if (name.empty()) {
        name = "index.html";
    }
    // For "/about/" the name is "about", tried as "/about", "/about.html", "/about/index.html" and
    // then "/index.html". Any unmatched path therefore falls back to /index.html when that file
    // exists.
    const std::string candidates[] = {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                      "/index.html"};
    for (const auto& candidate : candidates) {
        if (const auto* row = find_asset(assets, candidate)) {
            return row;
        }
    }
    return nullptr;
}

std::span<const unsigned char> stored_bytes(const embedded_assets& assets,
                                            const embedded_asset& row) {
    return {assets.blob + row.offset, row.stored_size};
}

result<std::vector<std::uint8_t>> decompress_asset(const embedded_assets& assets,
                                                   const embedded_asset& row) {
    if (row.size == 0) {
        return std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t> out(row.size);
    size_t size = out.size();
    const auto stored = stored_bytes(assets, row);
    const auto status = BrotliDecoderDecompress(stored.size(), stored.data(), &size, out.data());
    // A decoder output shorter than the recorded size also counts as damage.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != row.size) {
        return error{"damaged asset " + std::string(row.path)};
    }
    return out;
}

} // namespace vey
