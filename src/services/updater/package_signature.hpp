#pragma once

// The check of a downloaded package against its minisign signature, with libsodium.
//
// The public key is the standard base64 of a minisign public-key file (an untrusted comment line,
// then the key line: "Ed", an 8-byte key id, the 32-byte Ed25519 key). The signature is the
// standard base64 of a minisign signature file: an untrusted comment line, the signature line
// ("Ed" for a signature over the file itself, "ED" for one over its BLAKE2b-512 hash, then the
// key id and the 64-byte signature), the trusted comment line and the global signature, which
// covers the signature bytes followed by the trusted comment. A package passes when the key ids
// agree and both signatures verify.
//
// The package is fed piece by piece while it arrives: an "ED" signature hashes the pieces and
// keeps nothing; an "Ed" signature needs the whole file, which finish() maps read-only from where
// the pieces were written, so that neither kind holds the package in the program's memory. One
// check per download, on one thread at a time.

#include "base/result.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vey::services {

inline constexpr const char* invalid_public_key_text =
    "the updater public key is not a minisign public key";
inline constexpr const char* invalid_signature_text =
    "the update signature is not a minisign signature";
inline constexpr const char* other_key_text = "the update signature was made with another key";
inline constexpr const char* signature_mismatch_text =
    "the update signature does not match the package";
inline constexpr const char* trusted_comment_mismatch_text =
    "the trusted comment of the update signature does not match its global signature";
inline constexpr const char* unreadable_package_text = "the downloaded package cannot be read";

class package_signature {
public:
    // Decodes both; fails with invalid_public_key_text, invalid_signature_text or other_key_text.
    static result<package_signature> decode(std::string_view public_key_base64,
                                            std::string_view signature_base64);

    void update(std::span<const std::uint8_t> piece);
    // `written` holds the pieces fed, in order (read only for an "Ed" signature).
    result<void> finish(const std::filesystem::path& written);

private:
    package_signature() = default;
    result<void> verify_global() const;

    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> m_key{};
    std::array<std::uint8_t, crypto_sign_BYTES> m_signature{};
    std::array<std::uint8_t, crypto_sign_BYTES> m_global{};
    std::string m_trusted_comment;
    bool m_prehashed = false;
    crypto_generichash_state m_hash{};
};

} // namespace vey::services
