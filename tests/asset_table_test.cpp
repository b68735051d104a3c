/*
 * Checks the embedded asset table against the fixture files on disk. find_asset must match stored
 * paths exactly and give each file's type. resolve_asset maps requests to files by several rules:
 * the root page, an added .html or /index.html, a dropped closing slash, percent-decoding, and
 * falling back to /index.html for anything else. It refuses every request when a table has no root
 * page. decompress_asset must report bytes that cannot be decompressed.
 */
#include "config/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

extern const vey::embedded_assets vey_fixture_assets;

namespace vey {
namespace {

std::string fixture_file(const std::string& path) {
    std::ifstream in(std::string(VEY_FIXTURE_DIR) + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Resolves the request, then decompresses the row it found; "<refused>" stands for a request that
// was given no row.
std::string served(std::string_view request) {
    const auto* row = resolve_asset(vey_fixture_assets, request);
    if (!row) {
        return "<refused>";
    }
    auto bytes = decompress_asset(vey_fixture_assets, *row);
    EXPECT_TRUE(bytes.ok()) << bytes.error_text();
    return std::string(bytes->begin(), bytes->end());
}

TEST(AssetTable, StoresEveryFixtureFileCompressedAndFindsItByPath) {
    const char* paths[] = {"/index.html", "/assets/index-Fx1.js", "/assets/index-Fx1.css",
                           "/vey.png",    "/about.html",          "/guide/index.html",
                           "/empty.txt",  "/with space.txt"};
    // An equal count means the table holds no rows beyond these files.
    EXPECT_EQ(vey_fixture_assets.rows.size(), std::size(paths));
    for (const char* path : paths) {
        const auto* row = find_asset(vey_fixture_assets, path);
        ASSERT_NE(row, nullptr) << path;
        EXPECT_EQ(row->path, path);
        EXPECT_EQ(served(path), fixture_file(path)) << path;
    }
}

TEST(AssetTable, FindsNothingForPathsNotStoredExactly) {
    // None of these is stored as written: no leading slash, different case, a shorter extension, a
    // folder, empty, and the root. The rules that map them to a file belong to resolve_asset, not
    // find_asset.
    for (const char* path : {"index.html", "/INDEX.HTML", "/index.htm", "/assets", "", "/"}) {
        EXPECT_EQ(find_asset(vey_fixture_assets, path), nullptr) << path;
    }
}

TEST(AssetTable, KnowsEachFilesType) {
    EXPECT_EQ(find_asset(vey_fixture_assets, "/index.html")->mime, "text/html");
    EXPECT_EQ(find_asset(vey_fixture_assets, "/assets/index-Fx1.js")->mime, "text/javascript");
    EXPECT_EQ(find_asset(vey_fixture_assets, "/assets/index-Fx1.css")->mime, "text/css");
    EXPECT_EQ(find_asset(vey_fixture_assets, "/vey.png")->mime, "image/png");
}

struct request_case {
    const char* request;
    const char* file;
};

class RequestPath : public testing::TestWithParam<request_case> {};

TEST_P(RequestPath, IsAnsweredByTheRightFile) {
    EXPECT_EQ(served(GetParam().request), fixture_file(GetParam().file)) << GetParam().request;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RequestPath,
    testing::Values(
        request_case{"/", "/index.html"}, request_case{"", "/index.html"},
        request_case{"/index.html", "/index.html"},
        request_case{"/assets/index-Fx1.js", "/assets/index-Fx1.js"},
        request_case{"/assets/index-Fx1.css/", "/assets/index-Fx1.css"},
        request_case{"/about", "/about.html"}, request_case{"/guide", "/guide/index.html"},
        request_case{"/guide/", "/guide/index.html"},
        request_case{"/with%20space.txt", "/with space.txt"},
        request_case{"/%61bout.html", "/about.html"}, request_case{"/missing.js", "/index.html"},
        request_case{"/assets/", "/index.html"}, request_case{"/../index.html", "/index.html"},
        request_case{"/%zz", "/index.html"}));

TEST(AssetTable, RefusesEveryRequestWhenThereIsNoRootPage) {
    // With no root page, even the fallback has nothing to give, so both requests are refused.
    const embedded_assets empty{};
    EXPECT_EQ(resolve_asset(empty, "/"), nullptr);
    EXPECT_EQ(resolve_asset(empty, "/index.html"), nullptr);
}

TEST(AssetTable, ReportsDamagedStoredBytes) {
    const auto& row = *find_asset(vey_fixture_assets, "/index.html");
    const unsigned char junk[64] = {0xff, 0xfe, 0xfd};
    // A copy of the index row is pointed at offset 0 of a 64-byte buffer, which stands in for the
    // table's blob; the table copy keeps its rows but has its blob replaced.
    embedded_asset damaged = row;
    damaged.offset = 0;
    embedded_assets table = vey_fixture_assets;
    table.blob = junk;
    damaged.stored_size = sizeof junk;
    EXPECT_FALSE(decompress_asset(table, damaged).ok());
}

} // namespace
} // namespace vey
