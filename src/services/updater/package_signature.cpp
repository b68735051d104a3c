/*
 * Checks a downloaded package against Ed25519 signatures (libsodium crypto_sign). decode splits
 * the base64 key and signature texts into lines and checks their sizes, algorithm tags and key
 * ids. For the prehashed kind, update feeds each downloaded piece into a BLAKE2b hash, and every
 * piece must pass through update, in order, before the one call of finish. finish verifies either
 * that hash or the whole written file mapped into memory, then the signature over the trusted
 * comment.
 */
#include "services/updater/package_signature.hpp"

#include "base/fd_guard.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace vey::services {

namespace {

constexpr std::size_t key_id_size = 8;
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Every four base64 characters give at most three bytes; the three extra bytes cover a final
    // group without padding.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    // Text that is not base64 of this variant gives nullopt; otherwise out is cut to the bytes
    // actually decoded.
    if (::sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                            nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// The file's lines, without their line ends.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // A last line without '\n' runs to the end of the text. "a\r\nb\n" gives {"a", "b"}, with
        // no empty line after the final line end.
        const auto end = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The lines of a file given as base64 of its text; empty when it does not decode.
std::vector<std::string> decoded_lines(std::string_view base64) {
    const auto bytes = from_base64(base64);
    if (!bytes) {
        return {};
    }
    return lines_of({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

// A file mapped read-only: the pages come from the page cache as the check reads them, so a large
// package costs no memory of the program's own.
class mapped_file {
public:
    static std::optional<mapped_file> open(const std::filesystem::path& path) {
        fd_guard file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!file.valid() || ::fstat(file.get(), &info) != 0) {
            return std::nullopt;
        }
        mapped_file out;
        out.m_size = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of zero, so an empty file is returned unmapped.
        if (out.m_size == 0) {
            return out; // nothing to map
        }
        void* const start = ::mmap(nullptr, out.m_size, PROT_READ, MAP_PRIVATE, file.get(), 0);
        if (start == MAP_FAILED) {
            return std::nullopt;
        }
        out.m_start = start;
        return out;
    }
    mapped_file(mapped_file&& other) noexcept
        : m_start(std::exchange(other.m_start, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    mapped_file& operator=(mapped_file&&) = delete;
    ~mapped_file() {
        if (m_start) {
            ::munmap(m_start, m_size);
        }
    }

    const std::uint8_t* bytes() const {
        // An empty file still gives a non-null pointer for the verify call, which reads none of
        // its zero bytes.
        static const std::uint8_t nothing = 0;
        return m_start ? static_cast<const std::uint8_t*>(m_start) : &nothing;
    }
    std::size_t size() const { return m_size; }

private:
    mapped_file() = default;
    void* m_start = nullptr;
    std::size_t m_size = 0;
};

} // namespace

result<package_signature> package_signature::decode(std::string_view public_key_base64,
                                                    std::string_view signature_base64) {
    if (::sodium_init() < 0) {
        return error{invalid_public_key_text};
    }
    const auto key_lines = decoded_lines(public_key_base64);
    // The key's second line must decode to "Ed", an eight-byte key id and the public key.
    const auto key = key_lines.size() >= 2 ? from_base64(key_lines[1]) : std::nullopt;
    if (!key || key->size() != 2 + key_id_size + crypto_sign_PUBLICKEYBYTES ||
        std::memcmp(key->data(), "Ed", 2) != 0) {
        return error{invalid_public_key_text};
    }
    const auto lines = decoded_lines(signature_base64);
    // The second line holds the signature, the third the trusted comment and the fourth the
    // signature over both; the first line is not read.
    const auto signature = lines.size() >= 4 ? from_base64(lines[1]) : std::nullopt;
    const auto global = lines.size() >= 4 ? from_base64(lines[3]) : std::nullopt;
    if (!signature || !global || signature->size() != 2 + key_id_size + crypto_sign_BYTES ||
        global->size() != crypto_sign_BYTES || !lines[2].starts_with(trusted_prefix) ||
        (std::memcmp(signature->data(), "Ed", 2) != 0 &&
         std::memcmp(signature->data(), "ED", 2) != 0)) {
        return error{invalid_signature_text};
    }
    // Both carry the key id after their two tag bytes; a signature made with another key fails
    // here with its own text.
    if (std::memcmp(signature->data() + 2, key->data() + 2, key_id_size) != 0) {
        return error{other_key_text};
    }
    package_signature out;
    std::memcpy(out.m_key.data(), key->data() + 2 + key_id_size, out.m_key.size());
    std::memcpy(out.m_signature.data(), signature->data() + 2 + key_id_size,
                out.m_signature.size());
    std::memcpy(out.m_global.data(), global->data(), out.m_global.size());
    out.m_trusted_comment = lines[2].substr(trusted_prefix.size());
    // The second tag byte tells the kinds apart: 'D' for "ED", which signs a hash of the package,
    // and 'd' for "Ed", which signs the package itself.
    out.m_prehashed = (*signature)[1] == 'D';
    ::crypto_generichash_init(&out.m_hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    return out;
}

void package_signature::update(std::span<const std::uint8_t> piece) {
    // For the other kind, finish reads the written file, so the pieces are not needed here.
    if (m_prehashed) {
        ::crypto_generichash_update(&m_hash, piece.data(), piece.size());
    }
}

result<void> package_signature::finish(const std::filesystem::path& written) {
    int verified = -1;
    if (m_prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        ::crypto_generichash_final(&m_hash, digest.data(), digest.size());
        verified = ::crypto_sign_verify_detached(m_signature.data(), digest.data(), digest.size(),
                                                 m_key.data());
    } else {
        const auto whole = mapped_file::open(written);
        if (!whole) {
            return error{unreadable_package_text};
        }
        verified = ::crypto_sign_verify_detached(m_signature.data(), whole->bytes(), whole->size(),
                                                 m_key.data());
    }
    if (verified != 0) {
        return error{signature_mismatch_text};
    }
    return verify_global();
}

result<void> package_signature::verify_global() const {
    // The global signature covers the 64 bytes of the package signature followed by the trusted
    // comment without its prefix, so a changed comment fails here.
    std::vector<std::uint8_t> covered(m_signature.begin(), m_signature.end());
    covered.insert(covered.end(), m_trusted_comment.begin(), m_trusted_comment.end());
    if (::crypto_sign_verify_detached(m_global.data(), covered.data(), covered.size(),
                                      m_key.data()) != 0) {
        return error{trusted_comment_mismatch_text};
    }
    return {};
}

} // namespace vey::services
