/*
 * Checks that package_signature accepts a package only when its minisign signature was made by the
 * given key and still matches the file. The cases cover prehashed and legacy signatures, tampered
 * packages and trusted comments, a foreign key and garbled input. Each case gets a fresh fixture
 * with one package and two key pairs, returns a base64 key and signature, and may rewrite the
 * package after signing. check decodes the pair, streams the file through update and calls finish.
 * The error text must equal the case's expected text, or the result must succeed when none is
 * expected.
 */
#include "services/updater/package_signature.hpp"

#include "updater_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vey;
using namespace vey::services;
using namespace vey::testing_support;

// A package signed by a real minisign key, and the ways a signature or key can be wrong.
class signature_fixture {
public:
    // The package is written at construction, so every case signs the same bytes; tampering cases
    // overwrite it only after signing.
    signature_fixture() { write_text(package(), "#!/bin/sh\necho the new version\n"); }

    std::string package() const { return m_folder / "package"; }
    minisign_keys keys;
    // A second key pair, so a signature can come from a key other than the one passed as the
    // public key.
    minisign_keys other;

private:
    temp_folder m_folder;
};

// Feeds the package in pieces of 7 bytes, as a download would.
result<void> check(const std::string& key, const std::string& signature, const std::string& file) {
    // A decode failure returns before the file is read, so garbled keys and signatures report
    // decode errors rather than mismatches.
    auto decoded = package_signature::decode(key, signature);
    if (!decoded) {
        return std::move(decoded).take_error();
    }
    const auto bytes = read_text(file);
    // The 31-byte package goes in as pieces of 7, 7, 7, 7 and 3 bytes; substr clips the last
    // piece, so hashing must carry across uneven boundaries.
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        const auto piece = std::string_view(bytes).substr(at, 7);
        decoded->update({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    }
    return decoded->finish(file);
}

// Replaces the line `index` of a signature file's text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a trailing newline, find gives npos; substr then takes the rest, and start jumps
        // to the end so the loop stops.
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    lines[index] = line;
    std::string out;
    for (const auto& each : lines) {
        // Every line gets a newline, even one that had none.
        out += each + "\n";
    }
    return out;
}

struct signature_case {
    const char* name;
    // What goes wrong: returns {public key base64, signature base64} for the fixture's package,
    // possibly changing the package itself.
    std::function<std::pair<std::string, std::string>(signature_fixture&)> make;
    // Compared with error_text exactly, so a case fails if the wording changes.
    const char* expected; // nullptr: the package passes
};

class SignatureCheck : public ::testing::TestWithParam<signature_case> {};

TEST_P(SignatureCheck, AcceptsOnlyAPackageSignedByTheKey) {
    signature_fixture fixture;
    // Both key pairs come from running minisign; without it the test stops here instead of
    // reporting misleading errors.
    ASSERT_TRUE(fixture.keys.made() && fixture.other.made()) << "minisign is needed";
    const auto [key, signature] = GetParam().make(fixture);
    const auto checked = check(key, signature, fixture.package());
    if (GetParam().expected == nullptr) {
        EXPECT_TRUE(checked.ok()) << checked.error_text();
    } else {
        // ASSERT, not EXPECT, so a passing result's error text is never compared.
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.error_text(), GetParam().expected);
    }
}

std::pair<std::string, std::string> signed_by(const minisign_keys& keys, const std::string& file,
                                              bool legacy = false) {
    // The key is base64 of the whole .pub file text, and the signature is base64 of the whole
    // signature file text.
    return {keys.public_base64(), base64_of(keys.sign(file, legacy))};
}

INSTANTIATE_TEST_SUITE_P(
    Updater, SignatureCheck,
    ::testing::Values(
        signature_case{"prehashed",
                       [](signature_fixture& f) { return signed_by(f.keys, f.package()); },
                       nullptr},
        signature_case{"legacy",
                       [](signature_fixture& f) { return signed_by(f.keys, f.package(), true); },
                       nullptr},
        signature_case{"tampered_package",
                       [](signature_fixture& f) {
                           auto made = signed_by(f.keys, f.package());
                           // The signature stays valid for the old content, so only the hash
                           // comparison can catch the change.
                           write_text(f.package(), "#!/bin/sh\necho something else\n");
                           return made;
                       },
                       signature_mismatch_text},
        signature_case{"tampered_package_legacy",
                       [](signature_fixture& f) {
                           auto made = signed_by(f.keys, f.package(), true);
                           // Same length, one letter's case changed: a single-byte difference must
                           // be caught in legacy mode too.
                           write_text(f.package(), "#!/bin/sh\necho the new versioN\n");
                           return made;
                       },
                       signature_mismatch_text},
        signature_case{"tampered_trusted_comment",
                       [](signature_fixture& f) {
                           // The global signature covers the trusted comment, so editing that line
                           // must fail even though the file signature is intact.
                           const auto text = f.keys.sign(f.package());
                           return std::pair(
                               f.keys.public_base64(),
                               base64_of(with_line(text, 2, "trusted comment: other text")));
                       },
                       trusted_comment_mismatch_text},
        signature_case{"another_key",
                       [](signature_fixture& f) {
                           // The key ids differ, so this is expected to fail as a foreign key, not
                           // as a mismatch.
                           return std::pair(f.keys.public_base64(),
                                            base64_of(f.other.sign(f.package())));
                       },
                       other_key_text},
        signature_case{"another_key_with_our_key_id",
                       [](signature_fixture& f) {
                           // The other key's public half relabelled with our id: the id agrees,
                           // the key does not.
                           const auto ours = read_text(f.keys.public_file());
                           const auto signature = f.other.sign(f.package());
                           // The second line of the signature file is the base64 signature blob.
                           auto line = std::string(signature.substr(signature.find('\n') + 1));
                           line = line.substr(0, line.find('\n'));
                           auto raw = std::string(base64_decode(line));
                           const auto our_line = ours.substr(ours.find('\n') + 1);
                           const auto our_raw =
                               base64_decode(our_line.substr(0, our_line.find('\n')));
                           // Bytes 2 to 9 of both blobs are the minisign key id. Copying ours in
                           // passes the id check, so only the Ed25519 verification can reject it.
                           raw.replace(2, 8, our_raw.substr(2, 8));
                           return std::pair(f.keys.public_base64(),
                                            base64_of(with_line(signature, 1, base64_of(raw))));
                       },
                       signature_mismatch_text},
        signature_case{"garbage_signature",
                       [](signature_fixture& f) {
                           // '*' and '!' are not base64 characters.
                           return std::pair(f.keys.public_base64(), std::string("not*base64!"));
                       },
                       invalid_signature_text},
        signature_case{"garbage_key",
                       [](signature_fixture& f) {
                           return std::pair(std::string("%%%"),
                                            base64_of(f.keys.sign(f.package())));
                       },
                       invalid_public_key_text},
        signature_case{"key_of_152_characters_that_is_no_key",
                       [](signature_fixture& f) {
                           // Valid base64 of the right length whose text holds no key line.
                           const auto fake = base64_of(std::string(114, 'k'));
                           // 114 bytes make 38 groups of 3, which encode to 38 × 4 = 152
                           // characters, so a length check alone cannot reject this key.
                           EXPECT_EQ(fake.size(), 152u);
                           return std::pair(fake, base64_of(f.keys.sign(f.package())));
                       },
                       invalid_public_key_text}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
