/*
 * Checks that build_app_context, given the fixture asset table, yields the build's version, the
 * program's description and its one window, the updater's endpoint, install mode and public key,
 * and a 32 by 32 icon. The version is compared with build-settings.env in the source tree, and
 * again after resolve_host_settings parses it. The key is decoded from base64 twice: first to the
 * committed key file's text, then to the raw key on its second line. Small helpers read whole
 * files, decode base64 and look up NAME=value settings for these comparisons.
 */
#include "config/app_context.hpp"
#include "config/host_settings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// The one fixture table that every test here builds its context from.
extern const vey::embedded_assets vey_fixture_assets;

namespace vey {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard base64 decoding; only what the key check below needs.
std::string base64_decode(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    // Each character adds 6 bits to `value`, and a byte is taken whenever 8 or more are pending.
    // For "TWE=": T (19) gives 6 bits; W (22) makes 1238 with 12 bits, emitting (1238 >> 4) & 0xff
    // = 77, 'M', and leaving 4 bits; E (4) makes 79236 with 10 bits, emitting (79236 >> 2) & 0xff
    // = 97, 'a'; then '=' stops. The result is "Ma".
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const auto index = alphabet.find(c);
        if (index == std::string::npos) {
            // A marker string, so that a bad character makes the comparison with the expected text
            // fail.
            return "<invalid>";
        }
        value = (value << 6) | static_cast<int>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// The value of `name` in the source tree's build-settings.env (NAME=value lines), "" if none.
std::string build_setting(const std::string& name) {
    std::ifstream in(VEY_SOURCE_DIR "/build-settings.env");
    for (std::string line; std::getline(in, line);) {
        // Matching on name plus "=" keeps a longer setting that only begins with `name` from being
        // taken; the first match wins.
        if (line.starts_with(name + "=")) {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

// The version is written once, in build-settings.env; the build fills it in here (and in the
// interface).
TEST(AppContext, CarriesTheProjectVersionOfTheBuild) {
    const auto version = build_setting("VERSION");
    int major = -1, minor = -1, patch = -1;
    char dot1 = 0, dot2 = 0;
    std::istringstream parts(version);
    // The text must be three integers joined by two dots with nothing after them, so a suffix or a
    // missing part fails here before the context is checked.
    ASSERT_TRUE(parts >> major >> dot1 >> minor >> dot2 >> patch && dot1 == '.' && dot2 == '.' &&
                parts.peek() == std::char_traits<char>::eof())
        << version;
    const auto context = build_app_context(vey_fixture_assets);
    EXPECT_EQ(context.app.version, version);
    // Read once at start as the semantic version that the updater compares with.
    const auto settings =
        resolve_host_settings(context, [](const char*) -> const char* { return nullptr; });
    ASSERT_TRUE(settings.parsed_version) << version;
    EXPECT_EQ(settings.parsed_version->text(), version);
}

TEST(AppContext, DescribesTheProgramAndItsOneWindow) {
    const auto context = build_app_context(vey_fixture_assets);
    EXPECT_EQ(context.app.product_name, "Vey");
    EXPECT_EQ(context.app.identifier, "app.vey.desktop");
    EXPECT_EQ(context.app.package_authors, std::vector<std::string>{"you"});
    EXPECT_EQ(context.app.package_description,
              "Generador de códigos QR con personalización visual completa");
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& window = context.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Vey");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.width, 1180);
    EXPECT_EQ(window.height, 820);
    EXPECT_EQ(window.min_width, 900);
    EXPECT_EQ(window.min_height, 640);
    EXPECT_FALSE(window.max_width || window.max_height || window.x || window.y);
    EXPECT_FALSE(window.center);
    EXPECT_TRUE(window.resizable && window.decorations && window.visible);
    EXPECT_FALSE(window.incognito);
    // Comparing the data pointers shows that the context refers to the fixture's own rows rather
    // than to a copy of them.
    EXPECT_EQ(context.assets.rows.data(), vey_fixture_assets.rows.data());
}

TEST(AppContext, HoldsTheUpdaterSettings) {
    const auto context = build_app_context(vey_fixture_assets);
    const auto& updater = context.updater;
    ASSERT_EQ(updater.endpoints.size(), 1u);
    const auto& endpoint = updater.endpoints[0];
    EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
    // The last 16 characters, exactly the length of the expected path ending.
    EXPECT_EQ(endpoint.substr(endpoint.size() - 16), "/vey/update.json");
    EXPECT_EQ(updater.install_mode, "passive");
}

TEST(AppContext, CarriesTheCommittedMinisignPublicKey) {
    const auto pubkey = build_app_context(vey_fixture_assets).updater.pubkey;
    // 152 is the length of the base64 text that encodes the whole key file.
    EXPECT_EQ(pubkey.size(), 152u);
    const auto file = base64_decode(pubkey);
    EXPECT_EQ(file, read_file(VEY_UPDATER_PUB_FILE));
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
    // This takes the second line without its last byte, assuming the file ends in one newline. For
    // a file "c\nXYZ\n" of size 6, the newline is at 1, so substr(2, 3) gives "XYZ".
    const auto key = base64_decode(file.substr(newline + 1, file.size() - newline - 2));
    ASSERT_EQ(key.size(), 42u); // "Ed", key id (8 bytes), Ed25519 key (32 bytes)
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppContext, HasAWindowIconOf32By32RgbaPixels) {
    const auto& icon = build_app_context(vey_fixture_assets).icon;
    // 32 × 32 pixels × 4 bytes = 4096.
    EXPECT_EQ(icon.rgba.size(), 4096u);
    // Transparent corner, opaque centre.
    EXPECT_EQ(icon.rgba[3], 0);
    // Byte 3 is the alpha of the top-left pixel; (16 × 32 + 16) × 4 + 3 = 2115 is the alpha of the
    // pixel at row 16, column 16.
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

} // namespace
} // namespace vey
