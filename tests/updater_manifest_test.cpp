/*
 * Tests how the updater reads a manifest. platform_keys gives the keys to look up, read_manifest
 * turns a JSON response into a release or an error text, check_rfc3339 validates date-time
 * strings, and parse_release_version with compare_precedence ranks versions. Table-driven cases
 * feed read_manifest flat manifests, manifests with a platforms object and malformed ones, then
 * check either every field of the release or the exact error text. Further tables cover accepted
 * dates, how offered versions rank against the running one, the pre-release chain and refused
 * version strings.
 */
#include "services/updater/manifest.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vey;
using namespace vey::services;
using json = nlohmann::json;

// Computed once for the setup kind; every manifest case is read with this key list.
const std::vector<std::string> setup_keys = platform_keys(true);

TEST(UpdaterPlatformKeys, SetupKindFirstThenThePlainKey) {
    // nlohmann's object keeps its keys sorted, so the plain key comes first inside the JSON.
    // Because platforms_setup_key_preferred still gets the setup URL, the lookup must follow this
    // list's order, not the object's.
    EXPECT_EQ(platform_keys(true),
              (std::vector<std::string>{"linux-x86_64-setup", "linux-x86_64"}));
    EXPECT_EQ(platform_keys(false), (std::vector<std::string>{"linux-x86_64"}));
}

struct manifest_case {
    // The generator at the end of INSTANTIATE_TEST_SUITE_P makes this the test's name, so it must
    // contain only letters, digits and underscores.
    const char* name;
    json manifest;
    // Either the error text, or the URL, version text and notes of the release read.
    const char* error;
    const char* url = "";
    const char* version = "";
    std::optional<std::string> notes = std::nullopt;
};

class ManifestReading : public ::testing::TestWithParam<manifest_case> {};

TEST_P(ManifestReading, ReadsTheReleaseOrNamesTheFault) {
    const auto& param = GetParam();
    const auto read = read_manifest(param.manifest, setup_keys);
    if (param.error) {
        // If the read succeeds when it should not, the message shows the URL it found.
        ASSERT_FALSE(read.ok()) << "read " << read->url;
        EXPECT_EQ(read.error_text(), param.error);
        return;
    }
    ASSERT_TRUE(read.ok()) << read.error_text();
    EXPECT_EQ(read->url, param.url);
    // Every succeeding case carries the same signature, so it is checked as a constant.
    EXPECT_EQ(read->signature, "c2ln");
    EXPECT_EQ(read->version.text(), param.version);
    EXPECT_EQ(read->notes, param.notes);
    // raw must keep the whole manifest as given, including the platforms object and fields the
    // reader does not use.
    EXPECT_EQ(read->raw, param.manifest);
}

// A complete platform entry shared by several cases; its URL is what a case expects when this
// entry is chosen.
const json entry = {{"url", "https://u/p"}, {"signature", "c2ln"}};

// When version is absent, name stands in for it and a leading v is dropped. When platforms is
// present it is used and the top-level url is ignored, even if none of the keys match. Missing
// fields give the named texts. A date that has the right form but names a day the month lacks
// counts as out of range, not as malformed.
INSTANTIATE_TEST_SUITE_P(
    Updater, ManifestReading,
    ::testing::Values(
        manifest_case{"flat",
                      {{"version", "0.6.0"},
                       {"notes", "New"},
                       {"url", "https://u/flat"},
                       {"signature", "c2ln"},
                       {"pub_date", "2026-12-01T10:00:00Z"}},
                      nullptr,
                      "https://u/flat",
                      "0.6.0",
                      "New"},
        manifest_case{"name_alias_and_v_prefix",
                      {{"name", "v0.6.0"}, {"url", "https://u/a"}, {"signature", "c2ln"}},
                      nullptr,
                      "https://u/a",
                      "0.6.0"},
        manifest_case{
            "platforms_setup_key_preferred",
            {{"version", "0.6.0"},
             {"platforms",
              {{"linux-x86_64", {{"url", "https://u/plain"}, {"signature", "c2ln"}}},
               {"linux-x86_64-setup", {{"url", "https://u/setup"}, {"signature", "c2ln"}}}}}},
            nullptr,
            "https://u/setup",
            "0.6.0"},
        manifest_case{"platforms_only_plain_key",
                      {{"version", "0.6.0"},
                       {"platforms", {{"linux-x86_64", entry}}},
                       {"url", "https://ignored"}},
                      nullptr,
                      "https://u/p",
                      "0.6.0"},
        manifest_case{"platforms_only_another_platform",
                      {{"version", "0.6.0"},
                       {"platforms", {{"windows-x86_64", entry}}},
                       {"url", "https://u/flat"},
                       {"signature", "c2ln"}},
                      "the platform key(s) `linux-x86_64-setup`, `linux-x86_64` were not found "
                      "on the updater response `platforms` object"},
        manifest_case{
            "platform_entry_without_url",
            {{"version", "0.6.0"}, {"platforms", {{"linux-x86_64", {{"signature", "c2ln"}}}}}},
            missing_url_text},
        manifest_case{
            "platform_entry_without_signature",
            {{"version", "0.6.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://u"}}}}}},
            missing_signature_text},
        manifest_case{
            "missing_url", {{"version", "0.6.0"}, {"signature", "c2ln"}}, missing_url_text},
        manifest_case{"missing_signature",
                      {{"version", "0.6.0"}, {"url", "https://u"}},
                      missing_signature_text},
        manifest_case{
            "missing_version", {{"url", "https://u"}, {"signature", "c2ln"}}, missing_version_text},
        manifest_case{"bad_version",
                      {{"version", "six"}, {"url", "https://u"}, {"signature", "c2ln"}},
                      "invalid semantic version `six`: expected major.minor.patch"},
        manifest_case{"bad_pub_date",
                      {{"version", "0.6.0"},
                       {"pub_date", "yesterday"},
                       {"url", "https://u"},
                       {"signature", "c2ln"}},
                      "invalid value for `pub_date`: expected a date and time like "
                      "2026-01-31T12:00:00Z"},
        manifest_case{"pub_date_out_of_range",
                      {{"version", "0.6.0"},
                       {"pub_date", "2026-02-30T10:00:00Z"},
                       {"url", "https://u"},
                       {"signature", "c2ln"}},
                      "invalid value for `pub_date`: the date is out of range"},
        manifest_case{"not_an_object", json::array({1, 2}), manifest_not_object_text},
        manifest_case{
            "notes_not_text",
            {{"version", "0.6.0"}, {"notes", 5}, {"url", "https://u"}, {"signature", "c2ln"}},
            "invalid type for `notes` on the updater response: expected a text"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is a date-time string and whether check_rfc3339 must accept it.
class Rfc3339 : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(Rfc3339, AcceptsOnlyDateTimesWithAnOffset) {
    EXPECT_EQ(check_rfc3339(GetParam().first).ok(), GetParam().second) << GetParam().first;
}

// Accepted: a Z offset, a leap second with a fraction and a numeric offset on a leap day, and a
// lowercase t with -00:00. Refused: a leap day in a non-leap year, no offset, hour 24, a dot
// without fraction digits, a one-digit offset hour, and a date alone.
INSTANTIATE_TEST_SUITE_P(Updater, Rfc3339,
                         ::testing::Values(std::pair("2026-12-01T10:00:00Z", true),
                                           std::pair("2024-02-29T23:59:60.123+05:30", true),
                                           std::pair("2026-12-01t10:00:00-00:00", true),
                                           std::pair("2025-02-29T10:00:00Z", false),
                                           std::pair("2026-12-01T10:00:00", false),
                                           std::pair("2026-12-01T24:00:00Z", false),
                                           std::pair("2026-12-01T10:00:00.Z", false),
                                           std::pair("2026-12-01T10:00:00+5:30", false),
                                           std::pair("2026-12-01", false)));

// Whether the offered version counts as newer than the running "0.5.0".
class VersionPrecedence : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(VersionPrecedence, OrdersAgainstTheRunningVersion) {
    // Only the offered version is checked for errors; the running version is a fixed, valid text.
    const auto offered = parse_release_version(GetParam().first);
    const auto own = parse_release_version("0.5.0");
    ASSERT_TRUE(offered.ok()) << offered.error_text();
    const auto order = compare_precedence(*offered, *own);
    // compare_precedence may return any negative or positive number, so the result is folded to
    // -1, 0 or 1 before the comparison; a result of 7 becomes 1.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, GetParam().second) << GetParam().first;
}

// Leading v's are stripped, even two of them, and build metadata after + is ignored. A pre-release
// ranks below its release but above the earlier patch. Numbers compare as numbers, so 0.10.0 beats
// 0.5.0.
INSTANTIATE_TEST_SUITE_P(Updater, VersionPrecedence,
                         ::testing::Values(std::pair("0.6.0", 1), std::pair("v0.6.0", 1),
                                           std::pair("vv0.5.1", 1), std::pair("0.5.0", 0),
                                           std::pair("0.5.0+build.7", 0), std::pair("0.4.9", -1),
                                           std::pair("0.5.0-rc.1", -1), std::pair("0.5.1-rc.1", 1),
                                           std::pair("0.10.0", 1), std::pair("1.0.0-alpha", 1)));

// Pre-release ordering among themselves, the example chain of semantic versioning.
TEST(VersionPrecedence, OrdersPreReleasesByTheirIdentifiers) {
    // Each adjacent pair must compare strictly less. This covers a shorter identifier list below a
    // longer one with the same start (alpha < alpha.1), numeric identifiers below alphanumeric
    // ones (alpha.1 < alpha.beta), numeric comparison (beta.2 < beta.11) and any pre-release below
    // the plain release.
    const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        // Dereferences without checking ok(), so every string in the chain must parse.
        EXPECT_TRUE(compare_precedence(*parse_release_version(chain[i]),
                                       *parse_release_version(chain[i + 1])) < 0)
            << chain[i] << " < " << chain[i + 1];
    }
}

class BadVersion : public ::testing::TestWithParam<const char*> {};

TEST_P(BadVersion, IsRefused) {
    EXPECT_FALSE(parse_release_version(GetParam()).ok()) << GetParam();
}

// Refused: too few or too many parts, a number with a leading zero, an empty pre-release or build
// part, a numeric pre-release identifier with a leading zero, a non-numeric patch, and the empty
// string.
INSTANTIATE_TEST_SUITE_P(Updater, BadVersion,
                         ::testing::Values("0.6", "0.6.0.1", "00.6.0", "0.6.0-", "0.6.0-01",
                                           "0.6.0+", "0.6.x", ""));

} // namespace
