// Build-time tool: packs a folder of interface files into the program.
//
//   vey_pack_assets <folder> <out.cpp> <out.bin> <cache-folder> <variable>
//
// Every regular file below <folder> is compressed with Brotli; the compressed bytes are
// concatenated into <out.bin>, which <out.cpp> pulls into read-only data with .incbin, and
// <out.cpp> defines `const vey::embedded_assets <variable>` with one row per file and a
// perfect-hash slot table over the paths. Compressed files are cached by content, so a build
// after an interface change only compresses the files that changed.

#include "config/asset_hash.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct packed_file {
    std::string path; // "/assets/x.js"
    fs::path source;
    std::string mime;
    std::string bytes;
    std::string compressed;
};

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_all(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string mime_for(const fs::path& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},
        {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},         {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},
        {".webp", "image/webp"},       {".woff2", "font/woff2"},
        {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    auto ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : types) {
        if (ext == suffix) {
            return type;
        }
    }
    return "application/octet-stream";
}

std::string compress(const std::string& bytes) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    size_t size = out.size();
    const bool ok =
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                              bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data()));
    if (!ok) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

// The cache key covers the content and the settings, never the file name, so renamed
// (content-hashed) files that did not change are not compressed again.
fs::path cache_entry(const fs::path& cache, const std::string& bytes) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx-%zu-q%d.br",
                  static_cast<unsigned long long>(vey::asset_hash(bytes, 0x5eed)), bytes.size(),
                  BROTLI_MAX_QUALITY);
    return cache / name;
}

void compress_cached(packed_file& file, const fs::path& cache) {
    const auto entry = cache_entry(cache, file.bytes);
    if (fs::exists(entry)) {
        file.compressed = read_all(entry);
        return;
    }
    file.compressed = compress(file.bytes);
    const auto partial = fs::path(entry).concat(".part");
    if (write_all(partial, file.compressed)) {
        fs::rename(partial, entry);
    }
}

std::vector<packed_file> collect(const fs::path& root) {
    std::vector<packed_file> files;
    if (!fs::is_directory(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        packed_file file;
        file.source = entry.path();
        file.path = "/" + fs::relative(entry.path(), root).generic_string();
        file.mime = mime_for(entry.path());
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

struct slot_table {
    std::uint64_t seed = 0;
    std::vector<std::uint16_t> slots; // row index + 1, 0 for an empty slot
};

// Seeds are tried in turn until every path lands in a slot of its own; with at least twice as
// many slots as paths a seed is found after a handful of tries.
slot_table find_perfect_hash(const std::vector<packed_file>& files) {
    std::size_t size = 8;
    while (size < files.size() * 2) {
        size *= 2;
    }
    for (std::uint64_t seed = 1;; ++seed) {
        slot_table table{seed, std::vector<std::uint16_t>(size, 0)};
        bool clash = false;
        for (std::size_t i = 0; i < files.size() && !clash; ++i) {
            auto& slot = table.slots[vey::asset_hash(files[i].path, seed) & (size - 1)];
            clash = slot != 0;
            slot = static_cast<std::uint16_t>(i + 1);
        }
        if (!clash) {
            return table;
        }
    }
}

std::string c_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string generate_source(const std::vector<packed_file>& files, const slot_table& table,
                            const fs::path& blob, const std::string& variable) {
    const std::string symbol = "vey_blob_" + variable;
    std::ostringstream out;
    out << "// Generated by vey_pack_assets; do not edit.\n"
        << "#include \"config/asset_table.hpp\"\n\n"
        << "__asm__(\".section .rodata\\n.balign 16\\n.global " << symbol << "\\n"
        << symbol << ":\\n.incbin \"\n        " << c_string(c_string(blob.string()))
        << "\n        \"\\n.byte 0\\n.previous\\n\");\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace {\nconstexpr vey::embedded_asset rows[] = {\n";
    std::size_t offset = 0;
    for (const auto& file : files) {
        out << "    {" << c_string(file.path) << ", " << c_string(file.mime) << ", " << offset
            << "u, " << file.compressed.size() << "u, " << file.bytes.size() << "u},\n";
        offset += file.compressed.size();
    }
    if (files.empty()) {
        out << "    {\"\", \"\", 0u, 0u, 0u},\n";
    }
    out << "};\nconstexpr std::uint16_t slots[] = {";
    for (std::size_t i = 0; i < table.slots.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << table.slots[i] << ",";
    }
    out << "\n};\n} // namespace\n\n"
        << "extern const vey::embedded_assets " << variable << ";\n"
        << "const vey::embedded_assets " << variable << "{\n"
        << "    {rows, " << files.size() << "},\n    slots,\n    " << table.seed << "u,\n    "
        << symbol << ",\n    {},\n    {},\n};\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: vey_pack_assets <folder> <out.cpp> <out.bin> <cache> <variable>\n";
        return 2;
    }
    try {
        const fs::path root = argv[1], source = argv[2], blob = argv[3], cache = argv[4];
        fs::create_directories(cache);
        auto files = collect(root);
        std::vector<std::thread> workers;
        for (auto& file : files) {
            file.bytes = read_all(file.source);
            workers.emplace_back([&file, &cache] { compress_cached(file, cache); });
        }
        for (auto& worker : workers) {
            worker.join();
        }
        std::string joined;
        for (const auto& file : files) {
            joined += file.compressed;
        }
        const auto table = find_perfect_hash(files);
        if (!write_all(blob, joined) ||
            !write_all(source, generate_source(files, table, fs::absolute(blob), argv[5]))) {
            std::cerr << "vey_pack_assets: cannot write the output files\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vey_pack_assets: " << error.what() << "\n";
        return 1;
    }
}
