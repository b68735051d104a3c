/*
 * Checks the sha384 digest against fixed reference digests in two ways: hashing in one call
 * through sha384::of, and streaming through update and finish in pieces of several sizes. It then
 * pins the library migration's text by its length and digest, and checks that library_migrations
 * registers it once. The hex helper turns a digest into lowercase hex so that it compares directly
 * with the reference strings.
 */
#include "services/sql/library_migration.hpp"
#include "services/sql/sha384.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vey::services {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first. For example, a byte 0xa5 gives
// 'a' then '5', so SHA-384's 48-byte digest yields 96 characters.
std::string hex(const sha384_digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}

// "abcd...xyzabc..." of the given length: lengths around the 112- and 128-byte block edges,
// where the padding needs one block or two.
std::string alphabet_run(std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // i % 26 wraps back to 'a' after 'z', so a length of 28 gives "abc...zab".
        out += static_cast<char>('a' + i % 26);
    }
    return out;
}

// One parameter: the message and its expected digest in lowercase hex.
struct known_digest {
    std::string message;
    const char* digest;
};

class Sha384KnownDigests : public testing::TestWithParam<known_digest> {};

TEST_P(Sha384KnownDigests, MatchesTheReferenceDigest) {
    EXPECT_EQ(hex(sha384::of(GetParam().message)), GetParam().digest);
}

TEST_P(Sha384KnownDigests, GivesTheSameDigestWhenFedInPieces) {
    const auto& message = GetParam().message;
    // The piece sizes straddle block edges. 1 and 7 split the input well inside a block, 111 is
    // the longest tail whose length padding still fits in one 128-byte block, 128 is exactly one
    // block and 129 overflows it by one. update must therefore carry leftover bytes correctly from
    // one call to the next.
    for (const std::size_t piece : {1u, 7u, 111u, 128u, 129u}) {
        sha384 digest;
        // substr clamps the last piece to what remains: a 240-byte message in pieces of 111 is fed
        // as 111, 111 and 18 bytes. The empty message makes no update call at all, so finish alone
        // must give the empty digest.
        for (std::size_t at = 0; at < message.size(); at += piece) {
            digest.update(std::string_view(message).substr(at, piece));
        }
        // A fresh sha384 is made for each piece size, so no state carries from one round to the
        // next.
        EXPECT_EQ(hex(digest.finish()), GetParam().digest) << "pieces of " << piece;
    }
}

// Standard SHA-384 vectors, including a million 'a's, are followed by alphabet runs of 111, 112,
// 127, 128 and 240 bytes. These sit on both sides of the cases where padding fits in the last
// block or spills into another.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha384KnownDigests,
    testing::Values(
        known_digest{"", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe"
                         "76f65fbd51ad2f14898b95b"},
        known_digest{"abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086"
                            "072ba1e7cc2358baeca134c825a7"},
        known_digest{"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklm"
                     "nopqklmnopqrlmnopqrsmnopqrstnopqrstu",
                     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e"
                     "2db966c3e9fa91746039"},
        known_digest{std::string(1'000'000, 'a'),
                     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ec"
                     "c4ebae97ddd87f3d8985"},
        known_digest{alphabet_run(111), "b075a2f3b7d768e18f586f1f19586a4f7109ca72ba0120947e7813d2"
                                        "5f499f92470d819a4d6e42d3b19be8141627c51d"},
        known_digest{alphabet_run(112), "5523cfb77f9c55e0ccafec5b87d79cde643012283b71188e408c5aea"
                                        "e919a3f29337574d5c729b339d9553984ab0014e"},
        known_digest{alphabet_run(127), "fb908cfc02679017ab44a8e1008dec239ea36a381a5c7a75bc6d64f7"
                                        "0df306f7df0fcf94cd62a45a15685b5bb93c70d7"},
        known_digest{alphabet_run(128), "674b2e80ff8d94008de7409c7b1f878f9fae3a0a6dae2f982cca7e3a"
                                        "aef91bf325d3eb568263a2e1e6856ac75070062a"},
        known_digest{alphabet_run(240), "f4fbf0f4d1573c55061e51718f3fd655a3129e6c55db127a4b8c0e82"
                                        "042b9adc735287b64226887ff8ecc01ecf46a054"}));

TEST(LibraryMigrationText, IsThe852BytesWhoseDigestTheBookkeepingRecords) {
    // Both the length and the digest are pinned, so any edit to create_library_sql changes the
    // digest even when it keeps the same size.
    EXPECT_EQ(create_library_sql.size(), 852u);
    EXPECT_EQ(hex(sha384::of(create_library_sql)),
              "bad33dfc43176a418bd661c133db4491f3d37f9a3b588224a65a29df9b83d63b5e770cfe8e03242da127"
              "1950aa1c33a2");
}

TEST(LibraryMigrationText, IsRegisteredOnceForTheLibraryUrl) {
    const auto list = library_migrations();
    // ASSERT rather than EXPECT, since the at and [0] below depend on these sizes.
    ASSERT_EQ(list.size(), 1u);
    // The map is keyed by database URL; at throws if the key is absent, which fails the test.
    const auto& migrations = list.at("sqlite:vey.db");
    ASSERT_EQ(migrations.size(), 1u);
    EXPECT_EQ(migrations[0].version, 1);
    EXPECT_EQ(migrations[0].description, "create_library");
    EXPECT_EQ(migrations[0].kind, migration_kind::up);
    EXPECT_EQ(migrations[0].sql, create_library_sql);
}

} // namespace
} // namespace vey::services
